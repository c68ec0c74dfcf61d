// Script bridge: `node bridge.mjs METHOD` with a JSON options object on standard
// input; prints the JSON reply. A failure exits with status 1 and its message on
// standard error.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";

const methods = {};

export function register(name, fn) {
  methods[name] = fn;
}

function isFolder(path) {
  try {
    return statSync(path).isDirectory();
  } catch {
    return false;
  }
}

// The command-line chat profiles. The default Codex profile always comes first
// (it works from ~/.codex, which Codex creates on its first run); every further
// Codex home "~/.codex-NAME" is one more Codex profile, and ~/.claude adds Claude.
register("providers", () => {
  const home = process.env.HOME || homedir();
  const profiles = [
    { title: "Codex · Standard", sub: "Codex CLI · ~/.codex", id: "codex0", info: join(home, ".codex") },
  ];
  let names = [];
  try {
    names = readdirSync(home).filter((name) => /^\.codex-[^/]+$/.test(name)).sort();
  } catch {
    names = [];
  }
  for (const name of names) {
    const path = join(home, name);
    if (!isFolder(path)) continue;
    profiles.push({
      title: "Codex · " + name.slice(".codex-".length),
      sub: "Codex CLI · ~/" + name,
      id: "codex" + profiles.length,
      info: path,
    });
  }
  const claude = join(home, ".claude");
  if (isFolder(claude)) {
    profiles.push({ title: "Claude · Standard", sub: "Claude Code · ~/.claude", id: "claude0", info: claude });
  }
  return profiles;
});

function readInput() {
  const text = readFileSync(0, "utf8");
  if (!text.trim()) return {};
  const value = JSON.parse(text);
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new Error("Optionen müssen ein JSON-Objekt sein");
  }
  return value;
}

async function main() {
  const method = process.argv[2] ?? "";
  const fn = methods[method];
  if (!fn) {
    process.stderr.write(`Unbekannte Methode: ${method}\n`);
    process.exit(1);
  }
  const reply = await fn(readInput());
  process.stdout.write(JSON.stringify(reply));
}

// A plain Error carries a finished German text for the user; anything else (a
// TypeError, a JSON SyntaxError, a system error of Node.js) is a fault whose own
// words would mean nothing to the user.
function userMessage(error) {
  if (error instanceof Error && error.constructor === Error && typeof error.message === "string" && error.message) {
    return error.message.split("\n")[0];
  }
  return "Das Skript ist mit einem internen Fehler abgebrochen.";
}

main().catch((error) => {
  process.stderr.write(userMessage(error) + "\n");
  process.exit(1);
});
