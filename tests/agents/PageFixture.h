/*
 * Gives tests of the agent views a model with its conversations, a recording shell that counts as
 * visible and active, and lookups for menus, actions and the clipboard. A test typically fills a
 * conversation with cliConversation(), builds a view on it and then finds and triggers actions by
 * their text. The shell is installed globally for the lifetime of each test and removed before it
 * is destroyed.
 */
#pragma once

#include "AgentsFixture.h"
#include "agents/internal/ConversationFeed.h"
#include "agents/internal/ConversationView.h"
#include "agents/internal/TextView.h"
#include "agents/internal/TranscriptViews.h"
#include "panel/views/Controls.h"
#include "support/RecordingShell.h"
#include "views/Screens.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

// The model's own book, a recording shell and helpers for the agent views.
class AgentViewTest : public AgentsTest {
protected:
    AgentViewTest()
    {
        shell.visible = shell.isActive = true;
        setAppShell(&shell);
        // The clipboard belongs to the whole application, so text copied by an earlier test would
        // otherwise still be there.
        QGuiApplication::clipboard()->clear();
    }
    ~AgentViewTest() override { setAppShell(nullptr); }

    ConversationBook& pages() { return *model->conversations; }

    // A CLI conversation of the profile with `lines` ("> " marks the user's own).
    Conversation& cliConversation(const Record& profile, const QStringList& lines = {})
    {
        pages().select(profile, true);
        Conversation& conversation = *pages().current();
        for (const QString& text : lines) {
            Line line;
            // "> Hallo" becomes the user's line "Hallo"; "Hallo" without the mark stays a line of
            // the other side.
            line.me = text.startsWith(QLatin1String("> "));
            line.text = line.me ? text.mid(2) : text;
            conversation.lines.append(line);
        }
        // The lines were appended directly to the conversation, so the signal has to be sent by
        // hand for views to notice them.
        Q_EMIT pages().changed();
        return conversation;
    }

    // The texts of a menu's entries as Qt shows them (separators as "—").
    static QStringList menuTitles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : shownTitle(action->text()));
        return titles;
    }
    static QAction* menuAction(QMenu* menu, const QString& shown)
    {
        for (QAction* action : menu->actions())
            if (shownTitle(action->text()) == shown)
                return action;
        return nullptr;
    }
    // Compares the raw action text, unlike menuAction(), which compares the title as shown. Both
    // return null if nothing matches.
    static QAction* actionNamed(QWidget* widget, const QString& text)
    {
        for (QAction* action : widget->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    RecordingShell shell;
};
