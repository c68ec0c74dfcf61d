#pragma once

#include <QString>
#include <exception>

// The program's error: one finished German sentence, shown to the user unchanged.
class Failure : public std::exception {
public:
    explicit Failure(QString message)
        : message_(std::move(message))
        , utf8_(message_.toUtf8())
    {
    }
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A program that could not be started at all. Kept apart from Failure: callers show
// its description, the way the platform words it.
class LaunchError : public std::exception {
public:
    LaunchError(int code, QString description)
        : code_(code)
        , description_(std::move(description))
        , utf8_(description_.toUtf8())
    {
    }
    int code() const noexcept { return code_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    int code_;
    QString description_;
    QByteArray utf8_;
};

// The text a caller shows for any error the program throws.
inline QString errorText(const std::exception& error)
{
    if (auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->message();
    if (auto* launch = dynamic_cast<const LaunchError*>(&error))
        return launch->description();
    return QString::fromUtf8(error.what());
}
