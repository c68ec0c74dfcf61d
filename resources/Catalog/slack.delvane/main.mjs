// Slack Web API methods of the "slack" plug-in. plugin-runner imports this module
// from the bytes the registry verified and calls one export with the bridge
// options. The user token arrives as the option "key"; it only ever travels in the
// Authorization header of HTTPS requests to slack.com and is never printed.
const API = "https://slack.com/api/";
const TIMEOUT_MS = 10000;
const BASE_SCOPES = ["channels:read", "users:read", "chat:write"];

function token(options) {
  const key = typeof options?.key === "string" ? options.key.trim() : "";
  if (!key) throw new Error("Kein Slack-Token angegeben.");
  if (!/^xox[a-z]-[A-Za-z0-9-]+$/.test(key)) throw new Error("Das sieht nicht wie ein Slack-Token aus (xoxp-…).");
  return key;
}

async function call(method, key, params = {}) {
  let response;
  try {
    response = await fetch(API + method, {
      method: "POST",
      headers: {
        Authorization: `Bearer ${key}`,
        "Content-Type": "application/x-www-form-urlencoded; charset=utf-8",
      },
      body: new URLSearchParams(params),
      signal: AbortSignal.timeout(TIMEOUT_MS),
    });
  } catch {
    throw new Error("Slack ist nicht erreichbar. Netzwerk prüfen und erneut versuchen.");
  }
  if (!response.ok) throw new Error(`Slack antwortet mit HTTP ${response.status}.`);
  const reply = await response.json().catch(() => null);
  if (!reply || typeof reply !== "object") throw new Error("Die Antwort von Slack ist nicht lesbar.");
  if (reply.ok !== true) throw new Error(`Slack meldet: ${String(reply.error ?? "unbekannter Fehler")}`);
  const scopes = (response.headers.get("x-oauth-scopes") ?? "")
    .split(",")
    .map((scope) => scope.trim())
    .filter(Boolean);
  return { reply, scopes };
}

function text(value) {
  return typeof value === "string" ? value : "";
}

// "key": the token. Answers a German status line.
export async function slackCheck(options) {
  const { reply, scopes } = await call("auth.test", token(options));
  const who = [text(reply.user), text(reply.team)].filter(Boolean).join(" · ");
  const missing = BASE_SCOPES.filter((scope) => !scopes.includes(scope));
  const rights = missing.length === 0 ? "Alle drei Rechte vorhanden." : `Es fehlen: ${missing.join(", ")}.`;
  return `Token gültig${who ? " für " + who : ""}. ${rights}`;
}

// "key": the token. One record per conversation the token can read.
export async function channels(options) {
  const key = token(options);
  const rooms = [];
  let cursor = "";
  for (let page = 0; page < 10; page += 1) {
    const params = { types: "public_channel,private_channel,im,mpim", exclude_archived: "true", limit: "200" };
    if (cursor) params.cursor = cursor;
    const { reply } = await call("conversations.list", key, params);
    for (const room of Array.isArray(reply.channels) ? reply.channels : []) {
      if (!room || typeof room.id !== "string") continue;
      const kind = room.is_im ? "im" : room.is_mpim ? "mpim" : room.is_private ? "groups" : "channels";
      rooms.push({ title: text(room.name) || text(room.user) || room.id, sub: text(room.purpose?.value), id: room.id, info: kind });
    }
    cursor = text(reply.response_metadata?.next_cursor);
    if (!cursor) break;
  }
  return rooms;
}

// "key": the token, "id": the conversation, "text": the message, optional "thread".
export async function sendSlack(options) {
  const key = token(options);
  const channel = text(options?.id).trim();
  const message = text(options?.text);
  if (!channel) throw new Error("Keine Unterhaltung angegeben.");
  if (!message.trim()) throw new Error("Die Nachricht ist leer.");
  const params = { channel, text: message };
  if (text(options?.thread)) params.thread_ts = options.thread;
  const { reply } = await call("chat.postMessage", key, params);
  return text(reply.ts);
}
