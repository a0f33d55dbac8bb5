import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CATALOGUE, CATALOGUE_GROUPS } from './catalogue';
import { CORE_PREFIXES } from './i18n';

const SOURCE_ROOT = join(__dirname, '..');

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'catalogue' || name === 'test-support' ? [] : sourceFiles(path);
    return /\.ts$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : [];
  });
}

/** Every string literal passed directly to `t(...)` or marked with `msg(...)` in the page's source. */
function textsPassedToTranslator(): Array<{ text: string; where: string }> {
  const found: Array<{ text: string; where: string }> = [];
  const call = /\b(?:t|msg)\(\s*(?:(['"])((?:\\.|(?!\1)[^\\])*)\1|`((?:\\.|[^`\\$])*)`)/g;
  for (const file of sourceFiles(SOURCE_ROOT)) {
    const source = readFileSync(file, 'utf8');
    for (const match of source.matchAll(call)) {
      const literal = match[2] ?? match[3] ?? '';
      const text = literal.replace(/\\(.)/g, '$1');
      found.push({ text, where: relative(SOURCE_ROOT, file) });
    }
  }
  return found;
}

const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9_]*)\}/g;
const placeholders = (text: string) => [...text.matchAll(PLACEHOLDER)].map((match) => match[1]).sort();

describe('catalogue', () => {
  it('has a Spanish and a German row for every text the page passes to the translator', () => {
    const texts = textsPassedToTranslator();
    expect(texts.length).toBeGreaterThan(100);
    const missing = texts.filter(({ text }) => !CATALOGUE.has(text)).map(({ text, where }) => `${where}: ${text}`);
    expect(missing).toEqual([]);
  });

  it('gives every row non-empty translations with the same placeholders as the English text', () => {
    const problems: string[] = [];
    for (const [english, [es, de]] of CATALOGUE) {
      if (!es.trim() || !de.trim()) problems.push(`empty translation: ${english}`);
      for (const [language, text] of [['es', es], ['de', de]] as const) {
        if (placeholders(text).join() !== placeholders(english).join()) problems.push(`${language} placeholders differ: ${english}`);
      }
    }
    expect(problems).toEqual([]);
  });

  it('keeps each English text in one group only', () => {
    const seen = new Map<string, string>();
    const duplicates: string[] = [];
    for (const [group, rows] of CATALOGUE_GROUPS) {
      for (const [english, row] of Object.entries(rows)) {
        const earlier = seen.get(english);
        // The same text may appear in two areas only with the same translations.
        if (earlier !== undefined && earlier !== row.join('|')) duplicates.push(`${group}: ${english}`);
        seen.set(english, row.join('|'));
      }
    }
    expect(duplicates).toEqual([]);
  });

  it.each([
    ['Home', 'Inicio', 'Startseite'],
    ['My Library', 'Mi biblioteca', 'Meine Bibliothek'],
    ['My Account', 'Mi cuenta', 'Mein Konto'],
    ['Settings', 'Configuración', 'Einstellungen'],
    ['Help', 'Ayuda', 'Hilfe'],
    ['Play Online', 'Jugar en línea', 'Online spielen'],
    ['Play', 'Jugar', 'Spielen'],
    ['Download', 'Descargar', 'Herunterladen'],
    ['Update', 'Actualizar', 'Aktualisieren'],
    ['Ready to play.', 'Listo para jugar.', 'Bereit zum Spielen.'],
    ['Season {season}', 'Temporada {season}', 'Staffel {season}'],
    ['Launcher {version}', 'Launcher {version}', 'Launcher {version}'],
    ['OFFICIAL LAUNCHER', 'LAUNCHER OFICIAL', 'OFFIZIELLER LAUNCHER'],
    ['Guest', 'Invitado', 'Gast'],
    ['Download and installation failed: {error}', 'No se pudo completar la operación: {error}', 'Der Vorgang konnte nicht abgeschlossen werden: {error}'],
    ['Download server returned HTTP {status}', 'El servidor de descarga respondió con HTTP {status}.', 'Der Downloadserver hat HTTP {status} zurückgegeben.'],
    ['Incomplete download: {downloaded}/{expected} bytes', 'Descarga incompleta: {downloaded}/{expected} bytes.', 'Unvollständiger Download: {downloaded}/{expected} Bytes.'],
    ['Your session has changed. Please sign in again.', 'Tu sesión cambió. Volvé a iniciar sesión.', 'Deine Sitzung hat sich geändert. Bitte melde dich erneut an.'],
    ['Invalid login credentials', 'El correo o la contraseña son incorrectos.', 'E-Mail-Adresse oder Passwort ist falsch.'],
    ['Failed to fetch', 'No se pudo conectar. Revisá tu conexión a Internet.', 'Verbindung fehlgeschlagen. Prüfe deine Internetverbindung.'],
    ['{count} unread notifications', '{count} notificaciones sin leer', '{count} ungelesene Benachrichtigungen'],
    ['Open {platform}', 'Abrir {platform}', '{platform} öffnen'],
    ['Default avatar', 'Avatar de VK', 'VK-Avatar'],
    ['Varkhold. Season {season}', 'Varkhold. Temporada {season}', 'Varkhold. Staffel {season}'],
    ['Season {season}: Online version coming soon!', 'Temporada {season}: ¡versión en línea próximamente!', 'Staffel {season}: Onlineversion demnächst verfügbar!'],
  ])('has the agreed row for %j', (english, es, de) => {
    expect(CATALOGUE.get(english)).toEqual([es, de]);
  });

  it('knows the launcher core, authentication and network texts that arrive untranslated', () => {
    const required = [
      'Invalid expected SHA-256',
      'Invalid download URL',
      'Only HTTPS downloads are allowed',
      'Untrusted download host',
      'SHA-256 verification failed. The file does not match.',
      'Installation folder must be an absolute path',
      'Installation blocked: ZIP SHA-256 verification failed.',
      'An incomplete installation folder already exists. Please inspect it before retrying.',
      'The ZIP contains too many entries',
      'Invalid archive size',
      'ZIP exceeds the maximum installation size',
      'ZIP contains an unsafe path',
      'ZIP contains a symbolic link',
      'ZIP contains an invalid Windows path',
      'Extracted data exceeds size limit',
      'This season is not supported yet',
      'Game executable points outside the installation folder',
      'Varkhold exited before opening its window.',
      'Could not check the game startup status.',
      'Season 1 is not installed in this location',
      'Season 2 is not installed in this location',
      'Season 3 is not installed in this location',
      'Download server returned HTTP {status}',
      'Incomplete download: {downloaded}/{expected} bytes',
      'Invalid login credentials',
      'Email not confirmed',
      'User already registered',
      'Password should be at least 6 characters.',
      'Email rate limit exceeded',
      'Signup requires a valid password',
      'Unable to validate email address: invalid format',
      'Failed to fetch',
      'NetworkError when attempting to fetch resource.',
      'Network request failed',
      'Method not allowed',
      'Authentication required',
      'Edge Function returned a non-2xx status code',
      ...CORE_PREFIXES.map((prefix) => `${prefix}{error}`),
    ];
    expect(CORE_PREFIXES).toHaveLength(16);
    expect(required.filter((text) => !CATALOGUE.has(text))).toEqual([]);
  });

  it('addresses the player informally: voseo in Spanish, du in German', () => {
    const formal = [...CATALOGUE].filter(([, [es, de]]) => /\b(usted|Usted|revise|vuelva|ingrese|seleccione)\b/.test(es) || /\b(Sie|Ihr|Ihre|Ihnen)\b/.test(de));
    expect(formal.map(([english]) => english)).toEqual([]);
  });
});
