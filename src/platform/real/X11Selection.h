#pragma once

#include <QByteArray>
#include <QStringList>

#include <xcb/xcb.h>

#include <optional>

// Reads the CLIPBOARD selection that another X client owns, never taking more than
// a limit: the size the owner puts into our property (or announces for an
// incremental transfer) is looked at before a byte of the data is fetched, and an
// incremental transfer that grows past the limit is abandoned. A connection of its
// own, so that no other backend's event loop takes our notifications. Blocks its
// thread for at most `seconds` per step; main thread.
class X11Selection {
public:
    explicit X11Selection(const QByteArray& display);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    bool ok() const;
    // Whether a client owns the clipboard at all.
    bool owned();
    // The targets the owner offers (atom names); empty when there is no owner or
    // it does not answer.
    QStringList targets();

    enum class Status { Taken, Missing, TooLarge, Failed };
    struct Read {
        Status status = Status::Failed;
        QByteArray data;
    };
    // The selection converted to `target`.
    Read read(const QByteArray& target, qint64 limit);

    // How long the owner may take to answer a request or to send the next part.
    static constexpr double seconds = 1.0;

private:
    xcb_atom_t atom(const QByteArray& name);
    // The next event for `window` of one of the two kinds, none at the deadline.
    xcb_generic_event_t* waitFor(xcb_window_t window, uint8_t kind, double deadline);
    Read fetch(xcb_window_t window, xcb_atom_t property, qint64 limit);
    Read incremental(xcb_window_t window, xcb_atom_t property, quint32 lowerBound, qint64 limit);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t clipboard_ = 0, incr_ = 0, property_ = 0, targets_ = 0;
};
