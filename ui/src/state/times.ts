// Times from the native side (UTC, RFC 3339) as the pages show them, in local time. A text that is no time
// shows as it came.

function validDate(text: string | null): Date | null {
  if (!text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

// An activity row's time: the time of day with two-digit hour, minute and second.
export function activityTime(at: string): string {
  const date = validDate(at);
  if (!date) return at;
  return date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

export function localTimeOfDay(at: string): string {
  const date = validDate(at);
  return date ? date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' }) : at;
}

export function localDateTime(at: string): string {
  const date = validDate(at);
  return date ? date.toLocaleString() : at;
}
