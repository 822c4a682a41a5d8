// The screens that follow "Export…": progress while the back end writes the
// export folder, and the counts of the finished export with the ways on.
import { useEnterAction } from './frame.jsx';
import { countNoun, formatCount } from './format.js';

export function ProgressBar({ value, label }) {
  if (typeof value === 'number' && Number.isFinite(value)) {
    const percent = Math.min(1, Math.max(0, value)) * 100;
    return (
      <div
        class="progress"
        role="progressbar"
        aria-label={label}
        aria-valuemin="0"
        aria-valuemax="100"
        aria-valuenow={String(Math.round(percent))}
      >
        <div class="progress-fill" style={{ width: `${percent}%` }} />
      </div>
    );
  }
  return (
    <div class="progress" role="progressbar" aria-label={label}>
      <div class="progress-sweep" />
    </div>
  );
}

export const exportPhaseTexts = {
  csv: 'Writing the spreadsheet…',
  pdf: 'Laying out the PDF…',
  attachments: 'Copying attachments…',
  report: 'Finishing up…',
};

export function ExportingScreen({ progress }) {
  const { phase, done, total } = progress ?? {};
  const counted = phase === 'attachments' && typeof total === 'number' && total > 0 && typeof done === 'number';
  return (
    <div class="wizard">
      <div class="wizard-col">
        <h1 class="t-title" tabIndex={-1}>Making your export</h1>
        <div class="block">
          <ProgressBar value={counted ? done / total : undefined} label="Making your export" />
          <p class="phase" aria-live="polite">
            {Object.hasOwn(exportPhaseTexts, phase) ? exportPhaseTexts[phase] : ''}
          </p>
          {counted && (
            <p class="phase-count t-secondary num">
              {formatCount(done)} of {formatCount(total)}
            </p>
          )}
        </div>
      </div>
    </div>
  );
}

export function joinCrumbs(crumbs) {
  return (crumbs ?? []).filter((crumb) => crumb !== '' && crumb !== null && crumb !== undefined).join(' › ');
}

export function DoneScreen({ result, blocked, onOpenFolder, onExportAnother }) {
  useEnterAction(onOpenFolder, !blocked);
  const saved = joinCrumbs(result.folderCrumbs);
  const missing = result.attachmentsMissing ?? 0;
  return (
    <div class="wizard">
      <div class="wizard-col">
        <h1 class="t-title" tabIndex={-1}>Exported.</h1>
        <p class="lede">Everything in scope was written. These counts match the cover page of the PDF.</p>
        <div class="stats">
          <div class="stat">
            <div class="t-label">Conversations</div>
            <div class="t-stat">{formatCount(result.conversations ?? 0)}</div>
          </div>
          <div class="stat">
            <div class="t-label">Messages</div>
            <div class="t-stat">{formatCount(result.messages ?? 0)}</div>
          </div>
          <div class="stat">
            <div class="t-label">Attachments</div>
            <div class="t-stat">{formatCount(result.attachmentsReferenced ?? 0)}</div>
          </div>
          <div class="stat">
            <div class="t-label">Range</div>
            <div class="t-stat range">{result.rangeLabel}</div>
          </div>
        </div>
        {saved !== '' && <p class="saved">Saved to {saved}</p>}
        <p class="t-secondary ink-3 num">
          A PDF transcript, a spreadsheet, {countNoun(result.attachmentsPresent ?? 0, 'attachment')}, and a summary.
        </p>
        {missing > 0 && (
          <p class="t-secondary warn num" style={{ marginTop: '4px' }}>
            {missing === 1
              ? '1 attachment is not on this Mac and is listed as missing in the PDF.'
              : `${formatCount(missing)} attachments are not on this Mac and are listed as missing in the PDF.`}
          </p>
        )}
        <div class="actions">
          <button type="button" class="btn btn-quiet" onClick={onExportAnother}>
            Export another
          </button>
          <button type="button" class="btn btn-primary" data-primary="" aria-live="polite" onClick={onOpenFolder}>
            Open Folder
          </button>
        </div>
      </div>
    </div>
  );
}
