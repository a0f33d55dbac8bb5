import { html, type Markup } from '../core/escape';

/** The heading every page opens with: eyebrow, title, lead and an optional action at the right. */
export function pageHeading(options: { id: string; eyebrow: string; title: string; lead?: string; action?: Markup }): Markup {
  return html`<header class="page-heading">
    <div class="page-heading-text">
      <p class="eyebrow">${options.eyebrow}</p>
      <h1 class="page-title" id="${options.id}">${options.title}</h1>
      ${options.lead ? html`<p class="page-lead">${options.lead}</p>` : ''}
    </div>
    ${options.action ?? ''}
  </header>`;
}
