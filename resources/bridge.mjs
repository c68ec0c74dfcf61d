// Script bridge: `node bridge.mjs METHOD` with a JSON options object on standard
// input; prints the JSON reply. A failure exits with status 1 and its message on
// standard error.
import { spawn } from "node:child_process";
import { closeSync, existsSync, fstatSync, mkdirSync, openSync, readFileSync, readSync, readdirSync, statSync, writeFileSync } from "node:fs";
import https from "node:https";
import http from "node:http";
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

function homeFolder() {
  return process.env.HOME || homedir();
}

function text(value) {
  return typeof value === "string" ? value : value == null ? "" : String(value);
}

// Reads at most `limit` bytes of a regular file; a link, a FIFO or a larger file is refused.
function readBounded(path, limit) {
  let fd;
  try {
    fd = openSync(path, "r");
  } catch (error) {
    throw new Error(`${path} nicht lesbar: ${error.code ?? error.message}`);
  }
  try {
    const info = fstatSync(fd);
    if (!info.isFile() || info.size > limit) throw new Error(`${path}: keine reguläre Datei bis ${limit} Bytes`);
    const buffer = Buffer.alloc(info.size);
    let done = 0;
    while (done < info.size) {
      const n = readSync(fd, buffer, done, info.size - done, done);
      if (n <= 0) break;
      done += n;
    }
    return buffer.subarray(0, done);
  } finally {
    closeSync(fd);
  }
}

// Runs a program to its end and resolves with its output; a missing program or
// another exit status than 0 is an error with a German message.
function run(command, args, { input = "", env = process.env, cwd, missing, limit = 16 * 1024 * 1024 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, cwd, stdio: ["pipe", "pipe", "pipe"] });
    const out = [];
    let size = 0;
    let stderr = "";
    child.stdout.on("data", (chunk) => {
      size += chunk.length;
      if (size > limit) {
        child.kill("SIGTERM");
        return;
      }
      out.push(chunk);
    });
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      stderr = (stderr + chunk).slice(-4096);
    });
    child.stdin.on("error", () => {});
    child.on("error", (error) => {
      reject(new Error(error.code === "ENOENT" && missing ? missing : `${command}: ${error.message}`));
    });
    child.on("close", (code) => {
      if (size > limit) return reject(new Error(`${command} liefert zu viel`));
      if (code !== 0) {
        const last = stderr.trim().split("\n").pop()?.trim();
        return reject(new Error(last || `${command} beendet mit Status ${code}`));
      }
      resolve(Buffer.concat(out).toString("utf8"));
    });
    child.stdin.end(input);
  });
}

function parseJson(textValue, what) {
  try {
    return JSON.parse(textValue);
  } catch {
    throw new Error(`${what} nicht lesbar`);
  }
}

function isWebLink(value) {
  try {
    const url = new URL(value);
    return url.protocol === "https:" || url.protocol === "http:";
  } catch {
    return false;
  }
}

const ghMissing = "GitHub CLI „gh“ nicht gefunden. Installieren und mit „gh auth login“ anmelden.";

// The user's own repositories, newest first, through the GitHub CLI's JSON output.
register("github", async () => {
  const reply = parseJson(
    await run("gh", ["repo", "list", "--limit", "100", "--json", "nameWithOwner,description,url,visibility,updatedAt"], {
      missing: ghMissing,
    }),
    "Antwort von gh",
  );
  return (Array.isArray(reply) ? reply : [])
    .filter((repo) => repo && isWebLink(repo.url))
    .map((repo) => ({
      title: text(repo.nameWithOwner),
      sub: text(repo.description),
      id: repo.url,
      info: text(repo.visibility).toLowerCase() === "private" ? "privat" : "öffentlich",
    }));
});

// Open pull requests that ask the user for a review.
register("pr", async () => {
  const reply = parseJson(
    await run(
      "gh",
      ["search", "prs", "--review-requested=@me", "--state=open", "--limit", "50", "--json", "title,url,repository,number,updatedAt"],
      { missing: ghMissing },
    ),
    "Antwort von gh",
  );
  return (Array.isArray(reply) ? reply : [])
    .filter((pr) => pr && isWebLink(pr.url))
    .map((pr) => ({
      title: text(pr.title),
      sub: `${text(pr.repository?.nameWithOwner ?? pr.repository?.name)}#${text(pr.number)}`,
      id: pr.url,
      info: text(pr.updatedAt).slice(0, 10),
    }));
});

// Claude Code's own transcripts say what was used: the tokens of the current
// five-hour window (from its first message on) and of the last seven days.
register("claudeQuota", () => {
  const config = process.env.CLAUDE_CONFIG_DIR || join(homeFolder(), ".claude");
  const projects = join(config, "projects");
  if (!existsSync(config)) throw new Error("Claude Code ist nicht eingerichtet (~/.claude fehlt).");
  const now = Date.now();
  const week = now - 7 * 24 * 3600 * 1000;
  const window = now - 5 * 3600 * 1000;
  let weekTokens = 0;
  let windowTokens = 0;
  let windowStart = null;
  const walk = (folder, depth) => {
    let names = [];
    try {
      names = readdirSync(folder, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of names) {
      const path = join(folder, entry.name);
      if (entry.isDirectory() && depth < 3) walk(path, depth + 1);
      if (!entry.isFile() || !entry.name.endsWith(".jsonl")) continue;
      let info;
      try {
        info = statSync(path);
      } catch {
        continue;
      }
      if (info.mtimeMs < week || info.size > 64 * 1024 * 1024) continue;
      let lines;
      try {
        lines = readBounded(path, 64 * 1024 * 1024).toString("utf8").split("\n");
      } catch {
        continue;
      }
      for (const line of lines) {
        if (!line.includes('"usage"')) continue;
        let entryValue;
        try {
          entryValue = JSON.parse(line);
        } catch {
          continue;
        }
        const usage = entryValue?.message?.usage;
        const time = Date.parse(entryValue?.timestamp ?? "");
        if (!usage || Number.isNaN(time) || time < week) continue;
        const tokens = ["input_tokens", "output_tokens", "cache_creation_input_tokens"]
          .map((key) => Number(usage[key]) || 0)
          .reduce((a, b) => a + b, 0);
        weekTokens += tokens;
        if (time >= window) {
          windowTokens += tokens;
          if (windowStart === null || time < windowStart) windowStart = time;
        }
      }
    }
  };
  walk(projects, 0);
  const format = new Intl.NumberFormat("de-DE");
  const clock = (time) =>
    new Date(time).toLocaleTimeString("de-DE", { hour: "2-digit", minute: "2-digit" });
  return [
    {
      title: "5-Stunden-Fenster",
      sub:
        windowStart === null
          ? "Nichts genutzt · Fenster beginnt mit der nächsten Anfrage"
          : `${format.format(windowTokens)} Tokens · Rücksetzung ${clock(windowStart + 5 * 3600 * 1000)}`,
      id: "",
      info: "lokal gezählt",
    },
    { title: "7 Tage", sub: `${format.format(weekTokens)} Tokens`, id: "", info: "lokal gezählt" },
  ];
});

// A profile of the "providers" list by its id.
function profile(id) {
  const found = methods.providers().find((record) => record.id === id);
  if (!found) throw new Error(`Profil ${id || "(leer)"} nicht gefunden. Profile neu laden.`);
  return found;
}

function codexProfile(id) {
  const found = profile(id);
  if (!found.id.startsWith("codex")) throw new Error(`${found.title} ist kein Codex-Profil.`);
  return found;
}

// The model a Codex home names in its config.toml ("model = …" at the top level).
function configuredModel(home) {
  let textValue = "";
  try {
    textValue = readBounded(join(home, "config.toml"), 1024 * 1024).toString("utf8");
  } catch {
    return "";
  }
  for (const line of textValue.split("\n")) {
    if (/^\s*\[/.test(line)) break;
    const match = /^\s*model\s*=\s*"([^"]*)"/.exec(line);
    if (match) return match[1];
  }
  return "";
}

// The models a Codex profile can draw with: its configured model, else the CLI's own choice.
register("codexModels", (options) => {
  const found = codexProfile(text(options.id));
  const model = configuredModel(found.info);
  const list = [
    { title: "Standard", sub: "Modell der Codex-Konfiguration", id: "", info: model || "Codex-Standard" },
  ];
  if (model) list.push({ title: model, sub: "aus config.toml", id: model, info: "Codex CLI" });
  return list;
});

function picturesFolder() {
  const folder = join(homeFolder(), "Pictures", "Delvane");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  return folder;
}

function imageName(extension) {
  const stamp = new Date().toISOString().replace(/[-:]/g, "").replace(/\..*/, "").replace("T", "-");
  return `Bild-${stamp}-${Math.random().toString(36).slice(2, 8)}.${extension}`;
}

// Codex draws with its image tool inside the pictures folder, told the file's name.
register("codexImage", async (options) => {
  const found = codexProfile(text(options.id));
  const folder = picturesFolder();
  const name = imageName("png");
  const target = join(folder, name);
  const args = ["exec", "--json", "--skip-git-repo-check", "--sandbox", "workspace-write", "--cd", folder];
  if (text(options.model)) args.push("--model", text(options.model));
  args.push("--", "-");
  const prompt =
    `Erzeuge mit deinem Bildwerkzeug ein Bild und speichere es als PNG unter dem Namen ${name} ` +
    `im aktuellen Ordner. Antworte danach nur mit dem Dateinamen.\n\nBeschreibung:\n${text(options.text)}`;
  const output = await run("codex", args, {
    input: prompt,
    env: { ...process.env, CODEX_HOME: found.info },
    cwd: folder,
    missing: "codex nicht gefunden. CLI installieren und anmelden.",
  });
  let saved = "";
  let failure = "";
  for (const line of output.split("\n")) {
    let event;
    try {
      event = JSON.parse(line);
    } catch {
      continue;
    }
    const item = event?.item;
    if (event?.type === "item.completed" && item?.type === "image_generation" && typeof item.saved_path === "string") {
      saved = item.saved_path;
    }
    if (event?.type === "turn.failed") failure = text(event.error?.message) || "Codex-Anfrage fehlgeschlagen";
  }
  if (failure) throw new Error(failure);
  if (existsSync(target)) return target;
  if (saved && existsSync(saved)) return saved;
  throw new Error("Codex hat kein Bild gespeichert.");
});

// Where the Gemini API is; another address only on this machine (for tests).
function geminiBase() {
  const base = process.env.DELVANE_GEMINI_URL || "https://generativelanguage.googleapis.com";
  const url = new URL(base);
  const local = url.hostname === "127.0.0.1" || url.hostname === "localhost";
  if (!(url.protocol === "https:" || (url.protocol === "http:" && local))) throw new Error("Gemini-Adresse ungültig");
  return url;
}

function postJson(url, headers, body, timeoutMs) {
  return new Promise((resolve, reject) => {
    const data = Buffer.from(JSON.stringify(body), "utf8");
    const client = url.protocol === "https:" ? https : http;
    const request = client.request(
      url,
      { method: "POST", headers: { ...headers, "Content-Type": "application/json", "Content-Length": data.length } },
      (response) => {
        const chunks = [];
        let size = 0;
        response.on("data", (chunk) => {
          size += chunk.length;
          if (size > 64 * 1024 * 1024) request.destroy(new Error("Antwort zu groß"));
          else chunks.push(chunk);
        });
        response.on("end", () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString("utf8") }));
      },
    );
    request.setTimeout(timeoutMs, () => request.destroy(new Error("Zeitüberschreitung")));
    request.on("error", reject);
    request.end(data);
  });
}

// Nano Banana: Gemini's image model over its REST API, with the key in a header.
register("generate", async (options) => {
  const key = text(options.key);
  if (!key) throw new Error("Kein Gemini-Schlüssel gespeichert. Unter Einstellungen · Bilder eintragen.");
  const model = text(options.id) || "gemini-3.1-flash-image";
  const url = new URL(`/v1beta/models/${encodeURIComponent(model)}:generateContent`, geminiBase());
  const hide = (message) => String(message).split(key).join("…");
  let reply;
  try {
    reply = await postJson(
      url,
      { "x-goog-api-key": key },
      { contents: [{ parts: [{ text: text(options.text) }] }], generationConfig: { responseModalities: ["TEXT", "IMAGE"] } },
      120000,
    );
  } catch (error) {
    throw new Error(hide(`Gemini nicht erreichbar: ${error.message}`));
  }
  const value = (() => {
    try {
      return JSON.parse(reply.body);
    } catch {
      return null;
    }
  })();
  if (reply.status !== 200) {
    throw new Error(hide(text(value?.error?.message) || `Gemini antwortet mit Status ${reply.status}`));
  }
  const parts = value?.candidates?.[0]?.content?.parts ?? [];
  const image = parts.map((part) => part?.inlineData ?? part?.inline_data).find((data) => typeof data?.data === "string");
  if (!image) throw new Error("Gemini hat kein Bild geliefert.");
  const type = text(image.mimeType ?? image.mime_type);
  const extension = type === "image/jpeg" ? "jpg" : type === "image/webp" ? "webp" : "png";
  const target = join(picturesFolder(), imageName(extension));
  writeFileSync(target, Buffer.from(image.data, "base64"), { mode: 0o600, flag: "wx" });
  return target;
});

// A question to a CLI profile with a skill's instructions, answered as one text.
register("ask", async (options) => {
  const found = profile(text(options.id));
  let skill = "";
  if (text(options.skill)) {
    skill = readBounded(text(options.skill), 256 * 1024).toString("utf8");
  }
  const question = skill
    ? `Anleitung (Skill, als Arbeitsanweisung):\n${skill}\n\nFrage:\n${text(options.text)}`
    : text(options.text);
  const provider = found.id.startsWith("codex") ? "codex" : found.id.startsWith("claude") ? "claude" : found.id;
  let answer = null;
  let failure = null;
  // Loaded here, so that the other methods do not depend on the chat script.
  const { converse } = await import("./dialog.mjs");
  await converse(
    { provider, home: found.info, model: "", text: question, history: "" },
    {
      delta: () => {},
      thread: () => {},
      done: (value) => {
        answer = value;
      },
      error: (value) => {
        failure ??= value;
      },
    },
  );
  if (failure !== null) throw new Error(failure);
  if (answer === null) throw new Error("Keine Antwort. CLI, Modell und Anmeldung prüfen.");
  return answer;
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
