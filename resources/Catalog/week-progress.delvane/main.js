// Wochenfortschritt: the ISO calendar week and how much of it (Monday 0:00 to
// Sunday 24:00, local time) has passed. An input "JJJJ-MM-TT" answers for noon of
// that day instead of now; the dock widget runs the command without input.
function isoWeek(date) {
  const thursday = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  thursday.setDate(thursday.getDate() - ((thursday.getDay() + 6) % 7) + 3);
  const first = new Date(thursday.getFullYear(), 0, 4);
  first.setDate(first.getDate() - ((first.getDay() + 6) % 7) + 3);
  // Rounding absorbs the hour a daylight-saving change adds or takes.
  return 1 + Math.round((thursday - first) / 604800000);
}

function progress(date) {
  const offset = (date.getDay() + 6) % 7;
  const monday = new Date(date.getFullYear(), date.getMonth(), date.getDate() - offset);
  const next = new Date(date.getFullYear(), date.getMonth(), date.getDate() - offset + 7);
  return Math.min(100, Math.max(0, Math.floor(((date - monday) / (next - monday)) * 100)));
}

function dayOf(text) {
  const match = /^\s*(\d{4})-(\d{2})-(\d{2})\s*$/.exec(text);
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
  return date.getMonth() === Number(match[2]) - 1 ? date : null;
}

const plugin = definePlugin({
  run: ({ text }) => {
    let date = new Date();
    if (text.trim()) {
      date = dayOf(text);
      if (!date) return "Datum bitte als JJJJ-MM-TT angeben, zum Beispiel 2026-12-21.";
    }
    return `KW ${isoWeek(date)} · ${progress(date)} % der Woche vorbei`;
  },
});
