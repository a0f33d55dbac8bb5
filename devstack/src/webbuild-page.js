// @ts-check
// The page of a season's web build: a few lines of the story to click
// through, in the language the launcher passes in the address fragment.

/** Paths and language parameter of each season's web build, as the launcher opens them. */
export const WEB_BUILDS = {
  1: { path: '/releases/1.1.9-launcher.20261025/index.html', query: 'vk_loader_revision=20261027', language: 'vk_loader_language' },
  2: { path: '/releases/2.0-launcher.20261024/index.html', query: 'vk_loader_revision=20261027', language: 'vk_loader_language' },
  3: { path: '/releases/4.0-launcher.20261022/index.html', query: '', language: 'vk_language' },
};

const STORY = {
  en: ['The lamps of Varkhold flicker as the tide comes in.', 'Someone is waiting for you at the harbour.', 'Do you go down to the water?'],
  es: ['Las lámparas de Varkhold titilan cuando sube la marea.', 'Alguien te espera en el puerto.', '¿Bajás hasta el agua?'],
  de: ['Die Laternen von Varkhold flackern, als die Flut kommt.', 'Jemand wartet am Hafen auf dich.', 'Gehst du hinunter zum Wasser?'],
};
const UI = {
  en: { next: 'Next', yes: 'Go to the harbour', no: 'Stay home', end: 'To be continued…', language: 'Language' },
  es: { next: 'Siguiente', yes: 'Ir al puerto', no: 'Quedarse en casa', end: 'Continuará…', language: 'Idioma' },
  de: { next: 'Weiter', yes: 'Zum Hafen gehen', no: 'Zu Hause bleiben', end: 'Fortsetzung folgt…', language: 'Sprache' },
};

/** @param {1|2|3} season */
export function webBuildPage(season) {
  const param = WEB_BUILDS[season].language;
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Varkhold Season ${season} (web demo)</title>
<style>
html,body{margin:0;height:100%;background:#0e0a12;color:#f3e9d2;font:18px/1.5 Georgia,serif}
#stage{height:100%;display:flex;flex-direction:column;justify-content:flex-end;background:linear-gradient(#1b1430,#6a3a3a 70%,#221a2a)}
#box{margin:1rem;padding:1rem 1.25rem;background:rgba(10,6,14,.85);border:1px solid #7a5c3a;border-radius:10px}
#meta{position:absolute;top:.5rem;left:.75rem;font:13px system-ui,sans-serif;opacity:.8}
button{font:inherit;margin:.5rem .5rem 0 0;padding:.3rem .9rem;background:#3a2a1a;color:#f3e9d2;border:1px solid #c89b5a;border-radius:6px;cursor:pointer}
</style>
</head>
<body>
<div id="meta"><span id="title">Varkhold · Season ${season}</span> · <span id="lang-label">Language</span>: <strong id="language"></strong> · <span id="mode"></span></div>
<div id="stage"><div id="box"><p id="line"></p><div id="actions"></div></div></div>
<script>
const STORY = ${JSON.stringify(STORY)};
const UI = ${JSON.stringify(UI)};
const params = new URLSearchParams(location.hash.slice(1));
const query = new URLSearchParams(location.search);
const requested = params.get(${JSON.stringify(param)}) || query.get(${JSON.stringify(param)}) || 'en';
const language = Object.hasOwn(STORY, requested) ? requested : 'en';
document.documentElement.lang = language;
document.getElementById('language').textContent = requested;
document.getElementById('lang-label').textContent = UI[language].language;
document.getElementById('mode').textContent = params.get('vk_launcher') === '1' ? 'launcher' : 'browser';
const line = document.getElementById('line');
const actions = document.getElementById('actions');
let step = 0;
function button(text, onClick) {
  const b = document.createElement('button');
  b.textContent = text;
  b.addEventListener('click', onClick);
  actions.appendChild(b);
}
function show() {
  actions.replaceChildren();
  line.textContent = STORY[language][step];
  if (step < STORY[language].length - 1) button(UI[language].next, () => { step++; show(); });
  else {
    const end = () => { actions.replaceChildren(); line.textContent = UI[language].end; };
    button(UI[language].yes, end);
    button(UI[language].no, end);
  }
}
show();
</script>
</body>
</html>
`;
}
