// Times from the native side (UTC, RFC 3339) as the pages show them, in local time. A text that is no time
// shows as it came.

function validDate(text: string | null): Date | null {
  if (!text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

// One formatter per pattern, made on first use: making one costs the engine far more than formatting with
// it, and the activity list formats a time for every row it draws. Each formats as toLocaleTimeString with
// the same options does.
function formatter(options: Intl.DateTimeFormatOptions): (date: Date) => string {
  let made: Intl.DateTimeFormat | undefined;
  return (date) => (made ??= new Intl.DateTimeFormat(undefined, options)).format(date);
}

const hourMinuteSecond = formatter({ hour: '2-digit', minute: '2-digit', second: '2-digit' });
const hourMinute = formatter({ hour: '2-digit', minute: '2-digit' });

// An activity row's time: the time of day with two-digit hour, minute and second.
export function activityTime(at: string): string {
  const date = validDate(at);
  return date ? hourMinuteSecond(date) : at;
}

export function localTimeOfDay(at: string): string {
  const date = validDate(at);
  return date ? hourMinute(date) : at;
}

export function localDateTime(at: string): string {
  const date = validDate(at);
  return date ? date.toLocaleString() : at;
}
