import { afterEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS_FILE } from '../settings/settings-store';
import { useFakeBridge } from '../test-support/setup';
import {
  currentLanguage,
  LANGUAGE_CHANGED_EVENT,
  loadLanguage,
  localiseError,
  localiseMessage,
  setLanguageForTests,
  switchLanguage,
  t,
} from './i18n';
import type { Language } from '../settings/languages';

afterEach(() => setLanguageForTests('en'));

describe('translate', () => {
  it.each<[Language, string, Record<string, string | number> | undefined, string]>([
    ['en', 'Home', undefined, 'Home'],
    ['es', 'Home', undefined, 'Inicio'],
    ['de', 'Home', undefined, 'Startseite'],
    ['es', 'Season {season}', { season: 2 }, 'Temporada 2'],
    ['de', 'Open {platform}', { platform: 'Bluesky' }, 'Bluesky öffnen'],
    ['de', 'Launcher {version}', { version: '1.0.8' }, 'Launcher 1.0.8'],
    // Values are inserted after lookup and never translated themselves.
    ['es', 'Open {platform}', { platform: 'Home' }, 'Abrir Home'],
    // A placeholder without a value keeps its braces.
    ['es', 'Season {season}: Online version coming soon!', {}, 'Temporada {season}: ¡versión en línea próximamente!'],
    ['en', 'Season {season}: Online version coming soon!', { season: 4 }, 'Season 4: Online version coming soon!'],
    // A value that looks like a placeholder is not filled again.
    ['en', 'Could not update installation folder: {error}', { error: '{error}' }, 'Could not update installation folder: {error}'],
    // Unknown texts stay English.
    ['de', 'Something the catalogue has never seen', undefined, 'Something the catalogue has never seen'],
  ])('%s: %s', (language, text, values, expected) => {
    setLanguageForTests(language);
    expect(t(text, values)).toBe(expected);
  });

  it('does no lookup in English, even where the catalogue would differ', () => {
    setLanguageForTests('en');
    expect(t('Invalid login credentials')).toBe('Invalid login credentials');
    expect(localiseMessage('Invalid login credentials')).toBe('Invalid login credentials');
  });
});

describe('messages from the launcher core and the network', () => {
  const http404 = 'Download server returned HTTP 404 Not Found';
  it.each<[string, Record<Language, string>]>([
    [
      'GAME_UPDATE_RECOVERY_REQUIRED',
      {
        en: 'A previous game update was interrupted. Select Update game to recover and finish it.',
        es: 'Se interrumpió una actualización anterior del juego. Elegí Actualizar juego para recuperarla y terminarla.',
        de: 'Ein früheres Spiel-Update wurde unterbrochen. Wähle „Spiel aktualisieren“, um es wiederherzustellen und abzuschließen.',
      },
    ],
    [
      'UPDATER_BUSY',
      {
        en: 'Close the game and wait for other downloads before updating.',
        es: 'Cerrá el juego y esperá a que terminen las otras descargas antes de actualizar.',
        de: 'Schließe das Spiel und warte auf andere Downloads, bevor du aktualisierst.',
      },
    ],
    [
      http404,
      {
        en: http404,
        es: 'El servidor de descarga respondió con HTTP 404 Not Found.',
        de: 'Der Downloadserver hat HTTP 404 Not Found zurückgegeben.',
      },
    ],
    [
      'Incomplete download: 10/2048 bytes',
      {
        en: 'Incomplete download: 10/2048 bytes',
        es: 'Descarga incompleta: 10/2048 bytes.',
        de: 'Unvollständiger Download: 10/2048 Bytes.',
      },
    ],
    [
      'Cannot open ZIP: ZIP contains a symbolic link',
      {
        en: 'Cannot open ZIP: ZIP contains a symbolic link',
        es: 'No se puede abrir el ZIP: El ZIP contiene un enlace simbólico',
        de: 'ZIP kann nicht geöffnet werden: Das ZIP enthält einen symbolischen Link',
      },
    ],
    [
      'Cannot open ZIP: central directory not found',
      {
        en: 'Cannot open ZIP: central directory not found',
        es: 'No se puede abrir el ZIP: central directory not found',
        de: 'ZIP kann nicht geöffnet werden: central directory not found',
      },
    ],
    [
      'Installation task failed: Could not write file: No space left on device (os error 28)',
      {
        en: 'Installation task failed: Could not write file: No space left on device (os error 28)',
        es: 'Falló la tarea de instalación: No se pudo escribir el archivo: No queda espacio libre en el disco (error del sistema 28)',
        de: 'Installationsvorgang fehlgeschlagen: Datei konnte nicht geschrieben werden: Auf dem Datenträger ist kein Speicherplatz mehr frei (Systemfehler 28)',
      },
    ],
    [
      // An operating-system text the catalogue does not know stays whole, number and all.
      'Could not write file: Input/output error (os error 5)',
      {
        en: 'Could not write file: Input/output error (os error 5)',
        es: 'No se pudo escribir el archivo: Input/output error (os error 5)',
        de: 'Datei konnte nicht geschrieben werden: Input/output error (os error 5)',
      },
    ],
    [
      'Not enough free space in /home/player/Games: 2400000000 bytes needed, 1104000000 bytes free',
      {
        en: 'Not enough free space in /home/player/Games: 2.4\u00a0GB needed, 1.1\u00a0GB free.',
        es: 'No hay suficiente espacio libre en /home/player/Games: se necesitan 2,4\u00a0GB y hay 1,1\u00a0GB libres.',
        de: 'Nicht genug freier Speicherplatz in /home/player/Games: 2,4\u00a0GB benötigt, 1,1\u00a0GB frei.',
      },
    ],
    [
      // The folder is the player's: colons, the message's own words, braces and a line break stay as they are.
      'Download interrupted: Not enough free space in /mnt/x: 5 bytes needed, 6 bytes free {needed}\nend: 1500 bytes needed, 999 bytes free',
      {
        en: 'Download interrupted: Not enough free space in /mnt/x: 5 bytes needed, 6 bytes free {needed}\nend: 1.5\u00a0kB needed, 999\u00a0B free.',
        es: 'Descarga interrumpida: No hay suficiente espacio libre en /mnt/x: 5 bytes needed, 6 bytes free {needed}\nend: se necesitan 1,5\u00a0kB y hay 999\u00a0B libres.',
        de: 'Download unterbrochen: Nicht genug freier Speicherplatz in /mnt/x: 5 bytes needed, 6 bytes free {needed}\nend: 1,5\u00a0kB benötigt, 999\u00a0B frei.',
      },
    ],
    [
      // The update engine's reason is looked up on its own, behind a translated frame.
      'Game update blocked: protected or unsafe file path',
      {
        en: 'Game update blocked: protected or unsafe file path',
        es: 'Actualización del juego bloqueada: ruta de archivo protegida o no segura',
        de: 'Spiel-Update blockiert: geschützter oder unsicherer Dateipfad',
      },
    ],
    [
      // A store file's name stays as it is; the operating system's text is translated when known.
      'Could not save launcher-settings.json: No space left on device (os error 28)',
      {
        en: 'Could not save launcher-settings.json: No space left on device (os error 28)',
        es: 'No se pudo guardar launcher-settings.json: No queda espacio libre en el disco (error del sistema 28)',
        de: 'launcher-settings.json konnte nicht gespeichert werden: Auf dem Datenträger ist kein Speicherplatz mehr frei (Systemfehler 28)',
      },
    ],
    [
      'Failed to fetch',
      {
        en: 'Failed to fetch',
        es: 'No se pudo conectar. Revisá tu conexión a Internet.',
        de: 'Verbindung fehlgeschlagen. Prüfe deine Internetverbindung.',
      },
    ],
    [
      'Season 2 is not installed in this location',
      {
        en: 'Season 2 is not installed in this location',
        es: 'La temporada 2 no está instalada en esta ubicación',
        de: 'Staffel 2 ist an diesem Ort nicht installiert',
      },
    ],
  ])('%s', (message, expected) => {
    for (const language of ['en', 'es', 'de'] as const) {
      setLanguageForTests(language);
      expect(localiseMessage(message), language).toBe(expected[language]);
    }
  });

  it.each([
    'Download server returned HTTP 40',
    'Download server returned HTTP 404 Not\nFound',
    'Incomplete download: 10/abc bytes',
    'download server returned HTTP 500',
  ])('leaves a near miss of a known form as it is: %j', (message) => {
    setLanguageForTests('es');
    expect(localiseMessage(message)).toBe(message);
  });

  it('takes the message of an error, or the text form of what was thrown', () => {
    setLanguageForTests('de');
    expect(localiseError(new Error('Invalid download URL'))).toBe('Ungültige Download-URL');
    expect(localiseError('UPDATER_GAME_BUSY')).toBe('Schließe das Spiel und warte auf andere Downloads, bevor du aktualisierst.');
    expect(localiseError({ message: 'Untrusted download host' })).toBe('Nicht vertrauenswürdiger Downloadserver');
  });
});

describe('loading and switching the language', () => {
  it.each([
    [{ 'launcher-language': 'fr' }, 'en'],
    [{ 'launcher-language': 3 }, 'en'],
    [{}, 'en'],
    [{ 'launcher-language': 'es' }, 'es'],
  ])('starts from the stored %j in %s', async (stored, expected) => {
    useFakeBridge().seed(SETTINGS_FILE, stored);
    await loadLanguage();
    expect(currentLanguage()).toBe(expected);
    expect(document.documentElement.lang).toBe(expected);
  });

  it('keeps English and warns when the stored language cannot be read', async () => {
    useFakeBridge().fail('store.load', 'permission denied');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await loadLanguage();
    expect(currentLanguage()).toBe('en');
    expect(warn).toHaveBeenCalledWith('Could not load launcher language:', expect.anything());
  });

  it('switches one at a time, announcing each switch after it is stored', async () => {
    const bridge = useFakeBridge();
    const announced: string[] = [];
    const listener = () => announced.push(`${currentLanguage()}:${String(bridge.saved.get(SETTINGS_FILE)?.['launcher-language'])}`);
    window.addEventListener(LANGUAGE_CHANGED_EVENT, listener);
    await Promise.all([switchLanguage('de'), switchLanguage('es')]);
    window.removeEventListener(LANGUAGE_CHANGED_EVENT, listener);
    expect(announced).toEqual(['de:de', 'es:es']);
  });

  it('stays in the old language when storing the new one fails', async () => {
    const bridge = useFakeBridge().seed(SETTINGS_FILE, { 'launcher-language': 'es' });
    await loadLanguage();
    bridge.fail('store.save', 'read-only file system');
    const listener = vi.fn();
    window.addEventListener(LANGUAGE_CHANGED_EVENT, listener);
    await expect(switchLanguage('de')).rejects.toThrow('read-only file system');
    window.removeEventListener(LANGUAGE_CHANGED_EVENT, listener);
    expect(currentLanguage()).toBe('es');
    expect(listener).not.toHaveBeenCalled();
    expect(bridge.saved.get(SETTINGS_FILE)).toEqual({ 'launcher-language': 'es' });
  });
});
