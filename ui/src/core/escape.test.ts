import { describe, expect, it } from 'vitest';
import { escapeHtml, html, raw } from './escape';

describe('markup escaping', () => {
  it('escapes text for element content and quoted attributes alike', () => {
    expect(escapeHtml(`<img src=x onerror="a('b')">&\``)).toBe('&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;&#96;');
  });

  it('escapes every interpolated value but keeps nested markup', () => {
    const name = `"><script>alert(1)</script>`;
    const markup = html`<p title="${name}">${name}${html`<b>${'&'}</b>`}${raw('<i></i>')}${[html`<br>`, '<x>']}${null}${false}</p>`;
    expect(markup.value).toBe(
      '<p title="&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;">&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;<b>&amp;</b><i></i><br>&lt;x&gt;</p>',
    );
  });
});
