// Agent-terminal methods of the "quarn" plug-in. plugin-runner imports this module
// from the bytes the registry verified and calls one export with the bridge
// options. Everything goes through Quarn's own command-line client; user text is
// passed as an argument or on standard input, never inside a shell command.
import { execFile } from "node:child_process";
import { homedir } from "node:os";
import { join } from "node:path";

const CLIENT = join(homedir(), ".local", "bin", "quarnctl");
const TIMEOUT_MS = 8000;
const MAX_OUTPUT = 4 * 1024 * 1024;

function run(args, input) {
  return new Promise((resolve, reject) => {
    const child = execFile(CLIENT, args, { timeout: TIMEOUT_MS, maxBuffer: MAX_OUTPUT, encoding: "utf8" }, (error, stdout, stderr) => {
      if (error) {
        if (error.code === "ENOENT") reject(new Error("Quarn ist nicht installiert (~/.local/bin/quarnctl fehlt)."));
        else if (error.killed) reject(new Error("Quarn antwortet nicht."));
        else reject(new Error(String(stderr || "").trim() || "Quarn-Aufruf fehlgeschlagen."));
        return;
      }
      resolve(stdout);
    });
    // A client that reads no input may have ended before it is written: that
    // broken pipe is no failure of the call (its exit status tells).
    child.stdin?.on("error", () => {});
    child.stdin?.end(input ?? "");
  });
}

function address(options) {
  const id = typeof options?.id === "string" ? options.id.trim() : "";
  if (!id) throw new Error("Keine Quarn-Sitzung angegeben.");
  return id;
}

function text(value) {
  return typeof value === "string" ? value : "";
}

// The sessions as records: title agent, sub location, id address, info status.
export async function list() {
  let reply;
  try {
    reply = JSON.parse(await run(["ls", "--json"]));
  } catch (error) {
    throw error instanceof SyntaxError ? new Error("Die Sitzungsliste von Quarn ist nicht lesbar.") : error;
  }
  const terminals = Array.isArray(reply?.terminals) ? reply.terminals : [];
  return terminals
    .filter((item) => item && typeof item.address === "string")
    .map((item) => ({ title: text(item.agent), sub: text(item.location), id: item.address, info: text(item.status) }));
}

// "id", "text": types the text into the session (given on standard input).
export async function send(options) {
  await run(["send", address(options), "--stdin"], text(options?.text));
  return "";
}

// "id": the session's terminal text.
export async function read(options) {
  return run(["read", "--lines", "0", address(options)]);
}

export async function focus(options) {
  await run(["focus", address(options)]);
  return "";
}

export async function peek(options) {
  await run(["peek", address(options)]);
  return "";
}

// The Codex quota lines as records, as the client reports them.
export async function codexQuota() {
  let reply;
  try {
    reply = JSON.parse(await run(["quota", "--json"]));
  } catch (error) {
    throw error instanceof SyntaxError ? new Error("Das Kontingent von Quarn ist nicht lesbar.") : error;
  }
  const lines = Array.isArray(reply?.quota) ? reply.quota : [];
  return lines
    .filter((item) => item && typeof item === "object")
    .map((item) => ({ title: text(item.title), sub: text(item.sub), id: "", info: text(item.info) }));
}

// The agent profiles Quarn knows, as records.
export async function profiles() {
  let reply;
  try {
    reply = JSON.parse(await run(["profiles", "--json"]));
  } catch (error) {
    throw error instanceof SyntaxError ? new Error("Die Profilliste von Quarn ist nicht lesbar.") : error;
  }
  const items = Array.isArray(reply?.profiles) ? reply.profiles : [];
  return items
    .filter((item) => item && typeof item.id === "string")
    .map((item) => ({ title: text(item.title) || item.id, sub: text(item.sub), id: item.id, info: text(item.info) }));
}
