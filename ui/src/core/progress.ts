import { html, type Markup } from './escape';

/** A progress bar with its percent text; hidden until shown with `setProgress`. */
export function renderProgress(className: string, label: string): Markup {
  return html`<div class="progress-panel ${className}" hidden>
    <div class="progress-bar is-indeterminate" role="progressbar" aria-label="${label}" aria-valuemin="0" aria-valuemax="100"><span class="progress-fill"></span></div>
    <span class="progress-percent"></span>
  </div>`;
}

/** Formats a percent with at most one decimal in a locale, followed by "%". */
export function formatPercent(percent: number, locale: string, fractionDigits: { min?: number; max: number } = { max: 1 }): string {
  return `${new Intl.NumberFormat(locale, { minimumFractionDigits: fractionDigits.min ?? 0, maximumFractionDigits: fractionDigits.max }).format(percent)}%`;
}

/**
 * Shows (or hides) a progress panel. Without a percent the bar is indeterminate.
 * The fill width is set through the style object, which the page's policy allows.
 */
export function setProgress(
  panel: HTMLElement | null,
  options: { visible: boolean; percent: number | null; label?: string; percentText?: string },
): void {
  if (!panel) return;
  panel.hidden = !options.visible;
  const bar = panel.querySelector<HTMLElement>('.progress-bar');
  const fill = panel.querySelector<HTMLElement>('.progress-fill');
  const text = panel.querySelector<HTMLElement>('.progress-percent');
  if (!bar || !fill || !text) return;
  if (options.label) bar.setAttribute('aria-label', options.label);
  const percent = options.percent === null ? null : Math.min(100, Math.max(0, options.percent));
  bar.classList.toggle('is-indeterminate', percent === null);
  if (percent === null) {
    bar.removeAttribute('aria-valuenow');
    fill.style.removeProperty('width');
    text.textContent = '';
  } else {
    bar.setAttribute('aria-valuenow', String(percent));
    fill.style.width = `${percent}%`;
    text.textContent = options.percentText ?? '';
  }
}
