import type { Rows } from './types';

/**
 * The update engine's reasons, sent behind "Game update blocked: " and looked up on their own
 * (lower case, as the core sends them).
 */
export const updateReasonRows: Rows = {
  'Game update blocked: {error}': ['Actualización del juego bloqueada: {error}', 'Spiel-Update blockiert: {error}'],

  // Checking the request and the installed season
  'could not prepare update': ['no se pudo preparar la actualización', 'das Update konnte nicht vorbereitet werden'],
  'could not inspect update': ['no se pudo revisar la actualización', 'das Update konnte nicht geprüft werden'],
  'installation folder must be absolute': [
    'la carpeta de instalación tiene que ser una ruta absoluta',
    'der Installationsordner muss ein absoluter Pfad sein',
  ],
  'installation folder is missing': ['falta la carpeta de instalación', 'der Installationsordner fehlt'],
  'season is not installed': ['la temporada no está instalada', 'die Staffel ist nicht installiert'],
  'unsafe season directory': ['la carpeta de la temporada no es segura', 'unsicherer Staffelordner'],
  'installed version belongs to a different game': [
    'la versión instalada pertenece a otro juego',
    'die installierte Version gehört zu einem anderen Spiel',
  ],
  'installed game does not match the supported base': [
    'el juego instalado no coincide con la versión base compatible',
    'das installierte Spiel entspricht nicht der unterstützten Basisversion',
  ],
  'cannot inspect base identity': [
    'no se puede revisar la identidad de la versión base',
    'die Identität der Basisversion kann nicht geprüft werden',
  ],
  'obsolete file was modified; it has not been deleted': [
    'un archivo obsoleto fue modificado; no se borró',
    'eine veraltete Datei wurde verändert; sie wurde nicht gelöscht',
  ],
  'cannot inspect installed game': ['no se puede revisar el juego instalado', 'das installierte Spiel kann nicht geprüft werden'],
  'cannot inspect running games': [
    'no se pueden revisar los juegos abiertos',
    'laufende Spiele können nicht geprüft werden',
  ],

  // The manifest
  'invalid manifest identity or limits': [
    'la identidad o los límites del manifiesto no son válidos',
    'ungültige Identität oder Grenzwerte im Manifest',
  ],
  'sealed cache files belong only to the canonical macOS bundle': [
    'los archivos de caché sellados solo pueden estar en el paquete canónico de macOS',
    'versiegelte Cache-Dateien gehören nur in das kanonische macOS-Paket',
  ],
  'untrusted game storage bucket': [
    'el almacenamiento de archivos del juego no es confiable',
    'nicht vertrauenswürdiger Speicherort für Spieldateien',
  ],
  'invalid file mode': ['modo de archivo no válido', 'ungültiger Dateimodus'],
  'duplicate or case-colliding file path': [
    'ruta de archivo repetida o que coincide con otra sin distinguir mayúsculas',
    'doppelter Dateipfad oder einer, der sich nur in Groß- und Kleinschreibung unterscheidet',
  ],
  'invalid update size': ['tamaño de actualización no válido', 'ungültige Update-Größe'],
  'duplicate update path': ['ruta de actualización repetida', 'doppelter Update-Pfad'],
  'update exceeds maximum size': ['la actualización supera el tamaño máximo', 'das Update überschreitet die maximale Größe'],
  'duplicate base identity': ['identidad de versión base repetida', 'doppelte Identität der Basisversion'],
  'a base identity cannot be deleted': [
    'no se puede borrar un archivo que identifica la versión base',
    'eine Datei, die die Basisversion bestimmt, kann nicht gelöscht werden',
  ],
  'manifest does not identify the season executable': [
    'el manifiesto no identifica el ejecutable de la temporada',
    'das Manifest bestimmt die ausführbare Datei der Staffel nicht',
  ],
  'file and directory paths collide': [
    'una ruta de archivo choca con una ruta de carpeta',
    'Datei- und Ordnerpfade überschneiden sich',
  ],
  'unsafe file path': ['ruta de archivo no segura', 'unsicherer Dateipfad'],
  'protected or unsafe file path': ['ruta de archivo protegida o no segura', 'geschützter oder unsicherer Dateipfad'],

  // Downloading the update's files
  'cannot write update download': [
    'no se puede escribir la descarga de la actualización',
    'der Update-Download kann nicht geschrieben werden',
  ],
  'invalid download size': ['tamaño de descarga no válido', 'ungültige Downloadgröße'],
  'cannot restart incomplete file': [
    'no se puede volver a empezar un archivo incompleto',
    'eine unvollständige Datei kann nicht neu begonnen werden',
  ],
  'cannot create update download': [
    'no se puede crear la descarga de la actualización',
    'der Update-Download kann nicht angelegt werden',
  ],
  'cannot flush update download': [
    'no se puede guardar en el disco la descarga de la actualización',
    'der Update-Download kann nicht auf den Datenträger geschrieben werden',
  ],
  'cannot publish verified update file': [
    'no se puede dejar listo el archivo de actualización verificado',
    'die geprüfte Update-Datei kann nicht bereitgestellt werden',
  ],

  // The update workspace and its records
  'cannot inspect update workspace': [
    'no se puede revisar la carpeta de trabajo de la actualización',
    'der Arbeitsordner des Updates kann nicht geprüft werden',
  ],
  'unsafe update workspace': [
    'la carpeta de trabajo de la actualización no es segura',
    'unsicherer Arbeitsordner des Updates',
  ],
  'cannot prepare update workspace': [
    'no se puede preparar la carpeta de trabajo de la actualización',
    'der Arbeitsordner des Updates kann nicht vorbereitet werden',
  ],
  'cannot mark update workspace': [
    'no se puede marcar la carpeta de trabajo de la actualización',
    'der Arbeitsordner des Updates kann nicht gekennzeichnet werden',
  ],
  'unrecognised update workspace': [
    'no se reconoce la carpeta de trabajo de la actualización',
    'unbekannter Arbeitsordner des Updates',
  ],
  'cannot prepare update cache': [
    'no se puede preparar la caché de la actualización',
    'der Update-Cache kann nicht vorbereitet werden',
  ],
  'unsafe update cache': ['la caché de la actualización no es segura', 'unsicherer Update-Cache'],
  'unsafe update metadata': [
    'los datos de control de la actualización no son seguros',
    'unsichere Verwaltungsdaten des Updates',
  ],
  'cannot replace update metadata': [
    'no se pueden reemplazar los datos de control de la actualización',
    'die Verwaltungsdaten des Updates können nicht ersetzt werden',
  ],
  'cannot encode update metadata': [
    'no se pueden codificar los datos de control de la actualización',
    'die Verwaltungsdaten des Updates können nicht kodiert werden',
  ],
  'cannot create update metadata': [
    'no se pueden crear los datos de control de la actualización',
    'die Verwaltungsdaten des Updates können nicht angelegt werden',
  ],
  'cannot save update metadata': [
    'no se pueden guardar los datos de control de la actualización',
    'die Verwaltungsdaten des Updates können nicht gespeichert werden',
  ],
  'cannot publish update metadata': [
    'no se pueden dejar listos los datos de control de la actualización',
    'die Verwaltungsdaten des Updates können nicht bereitgestellt werden',
  ],
  'cannot flush published update metadata': [
    'no se pueden guardar en el disco los datos de control de la actualización',
    'die Verwaltungsdaten des Updates können nicht auf den Datenträger geschrieben werden',
  ],
  'cannot read installed version': ['no se puede leer la versión instalada', 'die installierte Version kann nicht gelesen werden'],
  'invalid installed version': ['la versión instalada no es válida', 'ungültige installierte Version'],
  'cannot inspect update journal': [
    'no se puede revisar el diario de la actualización',
    'das Protokoll des Updates kann nicht geprüft werden',
  ],
  'update journal is too large': [
    'el diario de la actualización es demasiado grande',
    'das Protokoll des Updates ist zu groß',
  ],
  'cannot read update journal': [
    'no se puede leer el diario de la actualización',
    'das Protokoll des Updates kann nicht gelesen werden',
  ],
  'invalid update journal': ['el diario de la actualización no es válido', 'ungültiges Protokoll des Updates'],
  'update journal belongs to another game': [
    'el diario de la actualización pertenece a otro juego',
    'das Protokoll des Updates gehört zu einem anderen Spiel',
  ],
  'invalid update journal entry': [
    'entrada no válida en el diario de la actualización',
    'ungültiger Eintrag im Protokoll des Updates',
  ],
  'invalid previous game version in update journal': [
    'versión anterior del juego no válida en el diario de la actualización',
    'ungültige frühere Spielversion im Protokoll des Updates',
  ],

  // Files of the game
  'unsafe local path': ['ruta local no segura', 'unsicherer lokaler Pfad'],
  'required file is missing': ['falta un archivo necesario', 'eine benötigte Datei fehlt'],
  'symbolic links and junctions are not update targets': [
    'los enlaces simbólicos y las uniones no se pueden actualizar',
    'symbolische Links und Verzeichnisverbindungen können nicht aktualisiert werden',
  ],
  'update target is not a regular file': [
    'lo que se tiene que actualizar no es un archivo común',
    'das Ziel des Updates ist keine normale Datei',
  ],
  'file used as a directory': ['un archivo aparece como carpeta', 'eine Datei wird als Ordner verwendet'],
  'cannot inspect file': ['no se puede revisar un archivo', 'eine Datei kann nicht geprüft werden'],
  'unsafe local file': ['un archivo local no es seguro', 'unsichere lokale Datei'],
  'cannot inspect transaction target': [
    'no se puede revisar un archivo que se está actualizando',
    'eine Datei, die gerade aktualisiert wird, kann nicht geprüft werden',
  ],
  'unsafe transaction target': [
    'un archivo que se está actualizando no es seguro',
    'eine Datei, die gerade aktualisiert wird, ist unsicher',
  ],

  // Installing the update
  'installed game changed while preparing update': [
    'el juego instalado cambió mientras se preparaba la actualización',
    'das installierte Spiel hat sich während der Vorbereitung des Updates geändert',
  ],
  'game file changed while preparing update': [
    'un archivo del juego cambió mientras se preparaba la actualización',
    'eine Spieldatei hat sich während der Vorbereitung des Updates geändert',
  ],
  'obsolete file changed before installation': [
    'un archivo obsoleto cambió antes de la instalación',
    'eine veraltete Datei hat sich vor der Installation geändert',
  ],
  'unexpected previous update backup': [
    'hay una copia de seguridad inesperada de una actualización anterior',
    'unerwartete Sicherung eines früheren Updates',
  ],
  'verified update cache was modified': [
    'la caché verificada de la actualización fue modificada',
    'der geprüfte Update-Cache wurde verändert',
  ],
  'prepared game file failed verification': [
    'un archivo del juego preparado no pasó la verificación',
    'eine vorbereitete Spieldatei hat die Prüfung nicht bestanden',
  ],
  'cannot replace staged file': ['no se puede reemplazar un archivo preparado', 'eine vorbereitete Datei kann nicht ersetzt werden'],
  'cannot prepare game file': ['no se puede preparar un archivo del juego', 'eine Spieldatei kann nicht vorbereitet werden'],
  'cannot clean update cache': [
    'no se puede limpiar la caché de actualizaciones',
    'der Update-Zwischenspeicher kann nicht aufgeräumt werden',
  ],
  'cannot flush verified game file': [
    'no se puede guardar en el disco un archivo del juego verificado',
    'eine geprüfte Spieldatei kann nicht auf den Datenträger geschrieben werden',
  ],
  'cannot create game directory': ['no se puede crear una carpeta del juego', 'ein Spielordner kann nicht angelegt werden'],
  'cannot back up game file': [
    'no se puede hacer una copia de seguridad de un archivo del juego',
    'eine Spieldatei kann nicht gesichert werden',
  ],
  'cannot install game file': ['no se puede instalar un archivo del juego', 'eine Spieldatei kann nicht installiert werden'],
  'cannot clean update backup': [
    'no se puede limpiar la copia de seguridad de la actualización',
    'die Sicherung des Updates kann nicht aufgeräumt werden',
  ],
  'cannot finish update': ['no se puede terminar la actualización', 'das Update kann nicht abgeschlossen werden'],

  // Recovering an interrupted update
  'rollback backup does not match': [
    'la copia de seguridad para deshacer la actualización no coincide',
    'die Sicherung zum Zurücksetzen stimmt nicht überein',
  ],
  'updated file changed before recovery': [
    'un archivo actualizado cambió antes de la recuperación',
    'eine aktualisierte Datei hat sich vor der Wiederherstellung geändert',
  ],
  'new file changed before recovery': [
    'un archivo nuevo cambió antes de la recuperación',
    'eine neue Datei hat sich vor der Wiederherstellung geändert',
  ],
  'original file is missing during recovery': [
    'falta un archivo original durante la recuperación',
    'eine ursprüngliche Datei fehlt bei der Wiederherstellung',
  ],
  'committed update changed before recovery': [
    'la actualización ya aplicada cambió antes de la recuperación',
    'das bereits übernommene Update hat sich vor der Wiederherstellung geändert',
  ],
  'cannot remove failed update file': [
    'no se puede quitar un archivo de la actualización fallida',
    'eine Datei des fehlgeschlagenen Updates kann nicht entfernt werden',
  ],
  'cannot restore previous game file': [
    'no se puede restaurar el archivo anterior del juego',
    'die frühere Spieldatei kann nicht wiederhergestellt werden',
  ],
  'cannot undo new game file': [
    'no se puede deshacer un archivo nuevo del juego',
    'eine neue Spieldatei kann nicht rückgängig gemacht werden',
  ],
  'cannot restore version metadata': [
    'no se pueden restaurar los datos de la versión',
    'die Versionsdaten können nicht wiederhergestellt werden',
  ],
  'cannot finish update recovery': [
    'no se puede terminar la recuperación de la actualización',
    'die Wiederherstellung des Updates kann nicht abgeschlossen werden',
  ],
};
