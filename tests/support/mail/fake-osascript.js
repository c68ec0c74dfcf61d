// A stand-in for osascript that runs a JavaScript for Automation text against a
// scripted Mail: "mail.json" in the working folder describes its accounts,
// mailboxes and messages; a draft is written to "mail-outgoing.json" there.
//
// mail.json: { "hang": bool, "accounts": [ { "id", "name", "enabled", "addresses",
//   "mailboxes": [ { "name", "unread", "combined", "accountUnreadable",
//   "messages": [ { "messageId", "subject", "sender", "date" (ms), "read", "broken" } ] } ] } ] }
// A value "__error__" makes its property raise an error when it is read.
"use strict";
const fs = require("fs");

const args = process.argv.slice(2);
if (args.length !== 7 || args[0] !== "-l" || args[1] !== "JavaScript" || args[2] !== "-e") {
    process.stderr.write("fake-osascript: unexpected arguments " + JSON.stringify(args) + "\n");
    process.exit(2);
}
const state = JSON.parse(fs.readFileSync("mail.json", "utf8"));
fs.writeFileSync("osascript.pid", String(process.pid));
if (state.hang) {
    setInterval(() => {}, 1000);
} else {
    main();
}

function property(value) {
    return () => {
        if (value === "__error__")
            throw new Error("property unreadable");
        return value === undefined ? null : value;
    };
}

// An element list of JXA: callable for all its elements, indexable, with a length.
function elements(list) {
    const call = () => list.slice();
    Object.defineProperty(call, "length", { value: list.length });
    list.forEach((item, i) => {
        call[i] = item;
    });
    return call;
}

function message(fixture) {
    const read = (value) => () => {
        if (fixture.broken)
            throw new Error("message unreadable");
        return value === undefined ? null : value;
    };
    return {
        messageId: read(fixture.messageId),
        subject: read(fixture.subject),
        sender: read(fixture.sender),
        dateReceived: read(fixture.date == null ? null : new Date(fixture.date)),
        readStatus: read(!!fixture.read),
    };
}

function main() {
    const combined = [];
    const accounts = (state.accounts || []).map((fixture) => {
        const account = {
            id: property(fixture.id),
            name: property(fixture.name),
            enabled: property(fixture.enabled !== false),
            emailAddresses: property(fixture.addresses),
        };
        const boxes = (fixture.mailboxes || []).map((box) => {
            const mailbox = {
                name: property(box.name),
                unreadCount: property(box.unread === undefined ? 0 : box.unread),
                account: () => {
                    if (box.accountUnreadable)
                        throw new Error("account unreadable");
                    return account;
                },
                messages: elements((box.messages || []).map(message)),
            };
            if (box.combined)
                combined.push(mailbox);
            return mailbox;
        });
        account.mailboxes = elements(boxes);
        return account;
    });
    const outgoing = [];
    let activated = false;
    const Mail = {
        accounts: elements(accounts),
        inbox: { mailboxes: elements(combined) },
        OutgoingMessage: (properties) => ({ properties }),
        outgoingMessages: { push: (draft) => outgoing.push(draft.properties) },
        activate: () => {
            activated = true;
        },
    };
    const Application = (id) => {
        if (id !== "com.apple.mail")
            throw new Error("no application " + id);
        return Mail;
    };
    try {
        const run = new Function("Application", args[3] + "\nreturn run;")(Application);
        const result = run(args.slice(4));
        if (outgoing.length)
            fs.writeFileSync("mail-outgoing.json", JSON.stringify({ outgoing, activated }));
        process.stdout.write(String(result) + "\n");
    } catch (error) {
        process.stderr.write("execution error: Error: " + error.message + " (-2700)\n");
        process.exit(1);
    }
}
