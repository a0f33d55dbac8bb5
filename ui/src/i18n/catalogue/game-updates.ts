import type { Rows } from './types';

/** Game updates of installed seasons and the change history. */
export const gameUpdateRows: Rows = {
  'Could not check for game updates.': [
    'No se pudo buscar actualizaciones del juego.',
    'Es konnte nicht nach Spiel-Updates gesucht werden.',
  ],
  'Invalid game update response.': ['Respuesta de actualización del juego no válida.', 'Ungültige Antwort zum Spiel-Update.'],
  'Online games are updated when you reopen them.': [
    'Los juegos en línea se actualizan cuando los volvés a abrir.',
    'Online-Spiele werden beim nächsten Öffnen aktualisiert.',
  ],
  'The game is no longer installed in this folder.': [
    'El juego ya no está instalado en esta carpeta.',
    'Das Spiel ist nicht mehr in diesem Ordner installiert.',
  ],
  'This game update is no longer available.': [
    'Esta actualización del juego ya no está disponible.',
    'Dieses Spiel-Update ist nicht mehr verfügbar.',
  ],
  'Close the game and wait for other downloads before updating.': [
    'Cerrá el juego y esperá a que terminen las otras descargas antes de actualizar.',
    'Schließe das Spiel und warte auf andere Downloads, bevor du aktualisierst.',
  ],
  'Could not update the game.': ['No se pudo actualizar el juego.', 'Das Spiel konnte nicht aktualisiert werden.'],
  'Updating game...': ['Actualizando el juego...', 'Spiel wird aktualisiert...'],
  'Change history': ['Historial de cambios', 'Änderungsverlauf'],
  Close: ['Cerrar', 'Schließen'],
  Retry: ['Reintentar', 'Wiederholen'],
  'Loading change history...': ['Cargando historial de cambios...', 'Änderungsverlauf wird geladen...'],
  'Could not load change history.': ['No se pudo cargar el historial de cambios.', 'Der Änderungsverlauf konnte nicht geladen werden.'],
  'No published changes yet.': ['Todavía no hay cambios publicados.', 'Noch keine veröffentlichten Änderungen.'],
};
