import { updateReasonRows } from './core-update-reasons';
import type { Rows } from './types';

/** Messages of the launcher core, shown as they come and translated by their English wording. */
export const coreRows: Rows = {
  // Texts that replace the core's codes
  'A previous game update was interrupted. Select Update game to recover and finish it.': [
    'Se interrumpió una actualización anterior del juego. Elegí Actualizar juego para recuperarla y terminarla.',
    'Ein früheres Spiel-Update wurde unterbrochen. Wähle „Spiel aktualisieren“, um es wiederherzustellen und abzuschließen.',
  ],
  'Close the game before updating it, even if you opened it outside the launcher.': [
    'Cerrá el juego antes de actualizarlo, aunque lo hayas abierto fuera del launcher.',
    'Schließe das Spiel vor dem Aktualisieren, auch wenn du es außerhalb des Launchers geöffnet hast.',
  ],
  'Close the game and wait for other downloads before updating.': [
    'Cerrá el juego y esperá a que terminen las otras descargas antes de actualizar.',
    'Schließe das Spiel und warte auf andere Downloads, bevor du aktualisierst.',
  ],

  // Download and installation
  'Invalid expected SHA-256': ['SHA-256 esperado no válido', 'Ungültiger erwarteter SHA-256-Wert'],
  'Invalid download URL': ['URL de descarga no válida', 'Ungültige Download-URL'],
  'Only HTTPS downloads are allowed': ['Solo se permiten descargas por HTTPS', 'Nur HTTPS-Downloads sind erlaubt'],
  'Untrusted download host': ['Servidor de descarga no confiable', 'Nicht vertrauenswürdiger Downloadserver'],
  'SHA-256 verification failed. The file does not match.': [
    'Falló la verificación SHA-256. El archivo no coincide.',
    'SHA-256-Prüfung fehlgeschlagen. Die Datei stimmt nicht überein.',
  ],
  'Installation folder must be an absolute path': [
    'La carpeta de instalación tiene que ser una ruta absoluta',
    'Der Installationsordner muss ein absoluter Pfad sein',
  ],
  'Installation blocked: ZIP SHA-256 verification failed.': [
    'Instalación bloqueada: falló la verificación SHA-256 del ZIP.',
    'Installation blockiert: SHA-256-Prüfung des ZIP fehlgeschlagen.',
  ],
  'An incomplete installation folder already exists. Please inspect it before retrying.': [
    'Ya existe una carpeta de instalación incompleta. Revisala antes de volver a intentarlo.',
    'Es gibt bereits einen unvollständigen Installationsordner. Bitte überprüfe ihn, bevor du es erneut versuchst.',
  ],
  'The ZIP contains too many entries': ['El ZIP contiene demasiadas entradas', 'Das ZIP enthält zu viele Einträge'],
  'Invalid archive size': ['Tamaño de archivo comprimido no válido', 'Ungültige Archivgröße'],
  'ZIP exceeds the maximum installation size': [
    'El ZIP supera el tamaño máximo de instalación',
    'Das ZIP überschreitet die maximale Installationsgröße',
  ],
  'ZIP contains an unsafe path': ['El ZIP contiene una ruta insegura', 'Das ZIP enthält einen unsicheren Pfad'],
  'ZIP contains a symbolic link': ['El ZIP contiene un enlace simbólico', 'Das ZIP enthält einen symbolischen Link'],
  'ZIP contains an invalid Windows path': [
    'El ZIP contiene una ruta de Windows no válida',
    'Das ZIP enthält einen ungültigen Windows-Pfad',
  ],
  'Extracted data exceeds size limit': [
    'Los datos extraídos superan el límite de tamaño',
    'Die entpackten Daten überschreiten die Größenbegrenzung',
  ],
  'This season is not supported yet': [
    'Esta temporada todavía no es compatible',
    'Diese Staffel wird noch nicht unterstützt',
  ],
  'Season 1 is not installed in this location': [
    'La temporada 1 no está instalada en esta ubicación',
    'Staffel 1 ist an diesem Ort nicht installiert',
  ],
  'Season 2 is not installed in this location': [
    'La temporada 2 no está instalada en esta ubicación',
    'Staffel 2 ist an diesem Ort nicht installiert',
  ],
  'Season 3 is not installed in this location': [
    'La temporada 3 no está instalada en esta ubicación',
    'Staffel 3 ist an diesem Ort nicht installiert',
  ],
  'Download server returned HTTP {status}': [
    'El servidor de descarga respondió con HTTP {status}.',
    'Der Downloadserver hat HTTP {status} zurückgegeben.',
  ],
  'Incomplete download: {downloaded}/{expected} bytes': [
    'Descarga incompleta: {downloaded}/{expected} bytes.',
    'Unvollständiger Download: {downloaded}/{expected} Bytes.',
  ],

  // Launching
  'Game executable points outside the installation folder': [
    'El ejecutable del juego apunta fuera de la carpeta de instalación',
    'Die ausführbare Spieldatei zeigt aus dem Installationsordner heraus',
  ],
  'Varkhold exited before opening its window.': [
    'Varkhold se cerró antes de abrir su ventana.',
    'Varkhold wurde beendet, bevor sich sein Fenster geöffnet hat.',
  ],
  'Could not check the game startup status.': [
    'No se pudo comprobar el estado de inicio del juego.',
    'Der Startstatus des Spiels konnte nicht geprüft werden.',
  ],

  // Messages with a detail: the frame is translated, the detail on its own
  'Cannot open ZIP: {error}': ['No se puede abrir el ZIP: {error}', 'ZIP kann nicht geöffnet werden: {error}'],
  'Cannot read ZIP: {error}': ['No se puede leer el ZIP: {error}', 'ZIP kann nicht gelesen werden: {error}'],
  'Download request failed: {error}': ['Falló la solicitud de descarga: {error}', 'Download-Anfrage fehlgeschlagen: {error}'],
  'Download interrupted: {error}': ['Descarga interrumpida: {error}', 'Download unterbrochen: {error}'],
  'Could not write file: {error}': ['No se pudo escribir el archivo: {error}', 'Datei konnte nicht geschrieben werden: {error}'],
  'Installation task failed: {error}': ['Falló la tarea de instalación: {error}', 'Installationsvorgang fehlgeschlagen: {error}'],
  'Cannot create installation folder: {error}': [
    'No se puede crear la carpeta de instalación: {error}',
    'Installationsordner kann nicht erstellt werden: {error}',
  ],
  'Invalid ZIP archive: {error}': ['Archivo ZIP no válido: {error}', 'Ungültiges ZIP-Archiv: {error}'],
  'Cannot prepare installation: {error}': [
    'No se puede preparar la instalación: {error}',
    'Installation kann nicht vorbereitet werden: {error}',
  ],
  'ZIP entry error: {error}': ['Error en una entrada del ZIP: {error}', 'Fehler in einem ZIP-Eintrag: {error}'],
  'Cannot create game file: {error}': [
    'No se puede crear el archivo del juego: {error}',
    'Spieldatei kann nicht erstellt werden: {error}',
  ],
  'Extraction failed: {error}': ['Falló la extracción: {error}', 'Entpacken fehlgeschlagen: {error}'],
  'Cannot finish installation: {error}': [
    'No se puede terminar la instalación: {error}',
    'Installation kann nicht abgeschlossen werden: {error}',
  ],
  'Cannot access game directory: {error}': [
    'No se puede acceder a la carpeta del juego: {error}',
    'Kein Zugriff auf den Spielordner: {error}',
  ],
  'Cannot access game executable: {error}': [
    'No se puede acceder al ejecutable del juego: {error}',
    'Kein Zugriff auf die ausführbare Spieldatei: {error}',
  ],
  'Could not launch Varkhold: {error}': ['No se pudo iniciar Varkhold: {error}', 'Varkhold konnte nicht gestartet werden: {error}'],

  // Space on the disk: the refusal before a download or an installation starts (its byte
  // counts shown as sizes), and the operating system's text when a disk fills up while writing
  'Not enough free space in {folder}: {needed} needed, {available} free.': [
    'No hay suficiente espacio libre en {folder}: se necesitan {needed} y hay {available} libres.',
    'Nicht genug freier Speicherplatz in {folder}: {needed} benötigt, {available} frei.',
  ],
  'No space left on device': ['No queda espacio libre en el disco', 'Auf dem Datenträger ist kein Speicherplatz mehr frei'],
  // Other operating-system texts a player can act on (a folder they chose, a disk they own)
  'Permission denied': ['Permiso denegado', 'Zugriff verweigert'],
  'No such file or directory': ['No existe el archivo o la carpeta', 'Datei oder Ordner nicht gefunden'],
  'Read-only file system': ['El sistema de archivos es de solo lectura', 'Das Dateisystem ist schreibgeschützt'],
  'Disk quota exceeded': ['Se superó la cuota de disco', 'Das Speicherkontingent ist ausgeschöpft'],
  '{error} (os error {code})': ['{error} (error del sistema {code})', '{error} (Systemfehler {code})'],

  // More of the download and installation
  'A download is already in progress': ['Ya hay una descarga en curso', 'Es läuft bereits ein Download'],
  'Download operation is no longer active': ['La descarga ya no está activa', 'Der Download ist nicht mehr aktiv'],
  'Could not remove partial download': ['No se pudo borrar la descarga incompleta', 'Der unvollständige Download konnte nicht gelöscht werden'],
  'Could not publish download: {error}': ['No se pudo guardar la descarga terminada: {error}', 'Der fertige Download konnte nicht abgelegt werden: {error}'],
  'Downloaded ZIP not found. Download Season {season} first.': [
    'No se encontró el ZIP descargado. Descargá primero la temporada {season}.',
    'Das heruntergeladene ZIP wurde nicht gefunden. Lade zuerst Staffel {season} herunter.',
  ],
  'Season {season} is already installed in this location.': [
    'La temporada {season} ya está instalada en esta ubicación.',
    'Staffel {season} ist an diesem Ort bereits installiert.',
  ],
  'Installation incomplete: {file} not found': [
    'Instalación incompleta: no se encontró {file}',
    'Installation unvollständig: {file} nicht gefunden',
  ],
  'Could not find the home folder: HOME is not set to an absolute path': [
    'No se encontró la carpeta personal: HOME no indica una ruta absoluta',
    'Der persönliche Ordner wurde nicht gefunden: HOME ist kein absoluter Pfad',
  ],
  'Could not find the application data folder: HOME is not set to an absolute path': [
    'No se encontró la carpeta de datos de la aplicación: HOME no indica una ruta absoluta',
    'Der Ordner für Anwendungsdaten wurde nicht gefunden: HOME ist kein absoluter Pfad',
  ],
  'Could not find the home folder: the user profile folder is unknown': [
    'No se encontró la carpeta personal: no se conoce la carpeta del perfil de usuario',
    'Der persönliche Ordner wurde nicht gefunden: der Ordner des Benutzerprofils ist unbekannt',
  ],
  'Could not find the application data folder: the local application data folder is unknown': [
    'No se encontró la carpeta de datos de la aplicación: no se conoce la carpeta local de datos de aplicaciones',
    'Der Ordner für Anwendungsdaten wurde nicht gefunden: der lokale Ordner für Anwendungsdaten ist unbekannt',
  ],

  // Details of a damaged archive
  'Read error: {error}': ['Error de lectura: {error}', 'Lesefehler: {error}'],
  'Premature end of file': ['El archivo terminó antes de lo esperado', 'Unerwartetes Dateiende'],
  'Not a zip archive': ['No es un archivo ZIP', 'Kein ZIP-Archiv'],
  'Entry data is longer than its declared size': [
    'Los datos de una entrada superan el tamaño declarado',
    'Die Daten eines Eintrags sind länger als angegeben',
  ],
  'Entry data is shorter than its declared size': [
    'Los datos de una entrada son más cortos que el tamaño declarado',
    'Die Daten eines Eintrags sind kürzer als angegeben',
  ],
  'the central directory could not be read consistently': [
    'el índice del ZIP no se pudo leer de forma coherente',
    'das Inhaltsverzeichnis des ZIP konnte nicht einheitlich gelesen werden',
  ],

  // Downloading a game update's files
  'Could not prepare game update transport': [
    'No se pudo preparar la conexión para actualizar el juego',
    'Die Verbindung für das Spiel-Update konnte nicht vorbereitet werden',
  ],
  'Could not download game update': ['No se pudo descargar la actualización del juego', 'Das Spiel-Update konnte nicht heruntergeladen werden'],
  'Game update download was interrupted': [
    'Se interrumpió la descarga de la actualización del juego',
    'Der Download des Spiel-Updates wurde unterbrochen',
  ],
  'Game update file exceeds its expected size': [
    'Un archivo de la actualización del juego supera el tamaño esperado',
    'Eine Datei des Spiel-Updates ist größer als erwartet',
  ],
  'Game update SHA-256 verification failed': [
    'Falló la verificación SHA-256 de la actualización del juego',
    'SHA-256-Prüfung des Spiel-Updates fehlgeschlagen',
  ],
  'Cannot prepare the request: out of memory': [
    'No se puede preparar la solicitud: no hay memoria suficiente',
    'Die Anfrage kann nicht vorbereitet werden: nicht genug Arbeitsspeicher',
  ],
  'Cannot prepare the HTTP client: out of memory': [
    'No se puede preparar la conexión: no hay memoria suficiente',
    'Die Verbindung kann nicht vorbereitet werden: nicht genug Arbeitsspeicher',
  ],
  'Game update server returned an invalid file': [
    'El servidor de actualizaciones devolvió un archivo no válido',
    'Der Update-Server hat eine ungültige Datei geliefert',
  ],
  ...updateReasonRows,

  // The desktop services: links, folders and this page's store files
  'Could not open the link: {error}': ['No se pudo abrir el enlace: {error}', 'Der Link konnte nicht geöffnet werden: {error}'],
  'The item does not exist: {error}': ['No existe: {error}', 'Existiert nicht: {error}'],
  'Could not open the file chooser: {error}': [
    'No se pudo abrir el selector de archivos: {error}',
    'Die Dateiauswahl konnte nicht geöffnet werden: {error}',
  ],
  'Could not show the item in its folder: {error}': [
    'No se pudo mostrar el elemento en su carpeta: {error}',
    'Das Element konnte nicht in seinem Ordner angezeigt werden: {error}',
  ],
  'Could not read {file}: {error}': ['No se pudo leer {file}: {error}', '{file} konnte nicht gelesen werden: {error}'],
  'Could not save {file}: {error}': ['No se pudo guardar {file}: {error}', '{file} konnte nicht gespeichert werden: {error}'],

  // This page's own messages about the host
  'The launcher host is not available.': [
    'No se puede comunicar con el launcher.',
    'Keine Verbindung zum Launcher möglich.',
  ],
  'The launcher could not provide a folder path.': [
    'El launcher no pudo indicar la ruta de una carpeta.',
    'Der Launcher konnte keinen Ordnerpfad liefern.',
  ],
};
