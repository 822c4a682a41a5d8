// The most recent messages of the previewed conversation, laid out like a
// transcript in the zone chosen in the export bar. What was fetched stays in
// a page-wide cache keyed by the names and refresh versions, so going back
// to a conversation shows it at once and a new version fetches again.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { previewConversation } from './bridge.js';
import {
  countNoun,
  dayKey,
  formatBytes,
  formatLongDay,
  formatMonthRange,
  formatRelatedTime,
  formatShortDate,
  formatTime,
  calendarParts,
  isSameDay,
  parseDate,
} from './format.js';

export const previewLimit = 60;
export const bottomSlack = 24;

export const previewCache = new Map();

export function cachedPreview(id, version) {
  const entry = previewCache.get(id);
  return entry && entry.version === version ? entry.messages : null;
}

export function attachmentLine(attachment) {
  const name = attachment.label || 'file';
  switch (attachment.status) {
    case 'missing':
      return `[${name}: not on this Mac]`;
    case 'notDownloaded':
      return `[${name}: not downloaded]`;
    default:
      return typeof attachment.bytes === 'number' ? `[${name}: ${formatBytes(attachment.bytes)}]` : `[${name}]`;
  }
}

export function reactionLine(reaction, messageTime, zone) {
  let suffix = '';
  const when = parseDate(reaction.time);
  if (when) {
    if (isSameDay(reaction.time, messageTime, zone)) {
      suffix = ` at ${formatTime(reaction.time, zone)}`;
    } else {
      const withYear = calendarParts(when, zone).year !== calendarParts(new Date(), zone).year;
      suffix = ` on ${formatShortDate(when, zone, withYear)} at ${formatTime(reaction.time, zone)}`;
    }
  }
  const line = `${reaction.label} by ${reaction.by}${suffix}`;
  return reaction.removed ? `Removed: ${line}` : line;
}

const NBSP = '\u00a0';

// The header line wraps only at its separators or after a range's dash,
// never inside "1,204 messages" or "Mar 2023".
function headerMeta(row, zone) {
  const count = countNoun(row.messageCount ?? 0, 'message').replaceAll(' ', NBSP);
  const range = formatMonthRange(row.first, row.last, zone)
    .split(' \u2013 ')
    .map((part) => part.replaceAll(' ', NBSP))
    .join(`${NBSP}\u2013 `);
  return [row.detail, row.service, count, range].filter((part) => part).join(' · ');
}

export function PreviewMessageRow({ message, zone }) {
  const time = formatTime(message.time, zone);
  if (message.kind === 'event') {
    return (
      <div class="msg">
        <div class="msg-time">{time}</div>
        <div class="msg-event">{message.eventText}</div>
      </div>
    );
  }
  const sender = message.sender || (message.isMe ? 'Me' : '');
  const meta = [];
  if (message.transport && message.transport !== 'Unknown') meta.push(message.transport);
  if (message.isMe && parseDate(message.delivered)) meta.push('Delivered');
  if (parseDate(message.read)) meta.push(`Read ${formatRelatedTime(message.read, message.time, zone)}`);
  if (parseDate(message.edited)) meta.push(`Edited ${formatRelatedTime(message.edited, message.time, zone)}`);
  let unsent = null;
  if (message.unsent !== undefined && message.unsent !== null) {
    unsent = parseDate(message.unsent) ? `Unsent at ${formatRelatedTime(message.unsent, message.time, zone)}` : 'Unsent';
  }
  return (
    <div class="msg">
      <div class="msg-time">{time}</div>
      <div>
        <div class="msg-head">
          <span class="msg-sender">{sender}</span>
          {meta.length > 0 && <span class="msg-meta">{meta.join(' · ')}</span>}
        </div>
        {message.replyQuote && <div class="msg-quote">{message.replyQuote}</div>}
        {message.kind === 'text' && message.text && <div class="msg-text">{message.text}</div>}
        {message.kind === 'other' && message.otherLabel && <div class="msg-att">[{message.otherLabel}]</div>}
        {(message.attachments ?? []).map((attachment, index) => (
          <div class="msg-att num" key={`a${index}`}>
            {attachmentLine(attachment)}
          </div>
        ))}
        {unsent && <div class="msg-note">{unsent}</div>}
        {(message.reactionInfo ?? []).map((reaction, index) => (
          <div class="msg-note" key={`r${index}`}>
            {reactionLine(reaction, message.time, zone)}
          </div>
        ))}
      </div>
    </div>
  );
}

export function PreviewTranscript({ messages, zone }) {
  const items = [];
  let previous = null;
  messages.forEach((message, index) => {
    const key = dayKey(message.time, zone);
    if (index === 0 || key !== previous) {
      items.push(
        <div class="day num" key={`day-${message.id}`}>
          <span>{key === '' ? 'No date recorded' : formatLongDay(message.time, zone)}</span>
        </div>,
      );
    }
    previous = key;
    items.push(<PreviewMessageRow key={`msg-${message.id}`} message={message} zone={zone} />);
  });
  return <>{items}</>;
}

export function PreviewPane({ row, zone, version }) {
  const [messages, setMessages] = useState(() => cachedPreview(row.id, version));
  const [failed, setFailed] = useState(false);
  const transcriptRef = useRef(null);
  const stuck = useRef(true);
  const shownOnce = useRef(false);

  useEffect(() => {
    const cached = cachedPreview(row.id, version);
    if (cached) {
      setMessages(cached);
      setFailed(false);
      return undefined;
    }
    let current = true;
    previewConversation(row.id, previewLimit).then(
      (answer) => {
        previewCache.set(row.id, { version, messages: answer });
        if (!current) return;
        setMessages(answer);
        setFailed(false);
      },
      () => {
        if (current) setFailed(true);
      },
    );
    return () => {
      current = false;
    };
  }, [row.id, version]);

  useLayoutEffect(() => {
    const transcript = transcriptRef.current;
    if (!transcript || !messages) return;
    if (!shownOnce.current || stuck.current) {
      transcript.scrollTop = transcript.scrollHeight;
      stuck.current = true;
    }
    shownOnce.current = true;
  }, [messages, failed]);

  const onScroll = (event) => {
    const element = event.currentTarget;
    stuck.current = element.scrollHeight - element.scrollTop - element.clientHeight <= bottomSlack;
  };

  return (
    <>
      <header class="pane-head">
        <h2 class="t-section">{row.name}</h2>
        <p class="meta t-secondary num">{headerMeta(row, zone)}</p>
      </header>
      {failed ? (
        <div class="pane-empty" style={{ paddingTop: 0 }}>
          This conversation can’t be previewed right now.
        </div>
      ) : (
        <div
          class="transcript"
          tabIndex={0}
          aria-label={`Recent messages with ${row.name}`}
          ref={transcriptRef}
          onScroll={onScroll}
        >
          {messages && <PreviewTranscript messages={messages} zone={zone} />}
        </div>
      )}
    </>
  );
}
