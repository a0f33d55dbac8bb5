import type { Rows } from './types';

/** The shell, the library, online play, the notification centre, the home page and news. */
export const shellRows: Rows = {
  // Shell and navigation
  Home: ['Inicio', 'Startseite'],
  'My Library': ['Mi biblioteca', 'Meine Bibliothek'],
  'My Account': ['Mi cuenta', 'Mein Konto'],
  Settings: ['Configuración', 'Einstellungen'],
  Help: ['Ayuda', 'Hilfe'],
  'Varkhold logo': ['Logo de Varkhold', 'Varkhold-Logo'],
  'OFFICIAL LAUNCHER': ['LAUNCHER OFICIAL', 'OFFIZIELLER LAUNCHER'],
  'Main navigation': ['Navegación principal', 'Hauptnavigation'],
  'Launcher {version}': ['Launcher {version}', 'Launcher {version}'],
  'Open Settings': ['Abrir configuración', 'Einstellungen öffnen'],
  'Varkhold player': ['Jugador de Varkhold', 'Varkhold-Spieler'],
  Guest: ['Invitado', 'Gast'],
  'Signed in': ['Sesión iniciada', 'Angemeldet'],
  'Not signed in': ['Sin sesión iniciada', 'Nicht angemeldet'],
  'Official launcher concept': ['Concepto de launcher oficial', 'Offizielles Launcher-Konzept'],
  'Season {season}: Online version coming soon!': [
    'Temporada {season}: ¡versión en línea próximamente!',
    'Staffel {season}: Onlineversion demnächst verfügbar!',
  ],
  'Could not identify the launcher platform.': [
    'No se pudo identificar la plataforma del launcher.',
    'Die Plattform des Launchers konnte nicht erkannt werden.',
  ],

  // Library
  'Season {season}': ['Temporada {season}', 'Staffel {season}'],
  'Season 1': ['Temporada 1', 'Staffel 1'],
  'Season 2': ['Temporada 2', 'Staffel 2'],
  'Season 3': ['Temporada 3', 'Staffel 3'],
  'The Beginning': ['El comienzo', 'Der Anfang'],
  'The Adventure Continues': ['La aventura continúa', 'Das Abenteuer geht weiter'],
  Thalvorn: ['Thalvorn', 'Thalvorn'],
  'Play Online': ['Jugar en línea', 'Online spielen'],
  Play: ['Jugar', 'Spielen'],
  Download: ['Descargar', 'Herunterladen'],
  Update: ['Actualizar', 'Aktualisieren'],
  'Updating...': ['Actualizando...', 'Wird aktualisiert...'],
  'Retry update': ['Reintentar actualización', 'Aktualisierung wiederholen'],
  'Cancel download': ['Cancelar descarga', 'Download abbrechen'],
  'Offline version coming soon.': ['Versión sin conexión próximamente.', 'Offlineversion demnächst verfügbar.'],
  'Checking installation...': ['Comprobando la instalación...', 'Installation wird geprüft...'],
  'Requesting download authorization...': ['Solicitando autorización de descarga...', 'Download-Freigabe wird angefordert...'],
  'Downloading...': ['Descargando...', 'Wird heruntergeladen...'],
  'Cancelling download...': ['Cancelando descarga...', 'Download wird abgebrochen...'],
  'Download cancelled.': ['Descarga cancelada.', 'Download abgebrochen.'],
  'Verifying download...': ['Verificando descarga...', 'Download wird überprüft...'],
  'Installing...': ['Instalando...', 'Wird installiert...'],
  'Launching...': ['Iniciando...', 'Wird gestartet...'],
  'Download and installation failed: {error}': [
    'No se pudo completar la operación: {error}',
    'Der Vorgang konnte nicht abgeschlossen werden: {error}',
  ],
  'Ready to play.': ['Listo para jugar.', 'Bereit zum Spielen.'],
  'Not installed.': ['No instalado.', 'Nicht installiert.'],
  'Installation progress': ['Progreso de instalación', 'Installationsfortschritt'],
  'Download progress': ['Progreso de descarga', 'Downloadfortschritt'],
  'Local game downloads are not supported on this platform.': [
    'Las descargas de juegos locales no están disponibles en esta plataforma.',
    'Lokale Spiel-Downloads werden auf dieser Plattform nicht unterstützt.',
  ],
  "The download does not match this computer's platform.": [
    'La descarga no corresponde a la plataforma de esta computadora.',
    'Der Download passt nicht zur Plattform dieses Computers.',
  ],
  'Downloads are temporarily unavailable. Please try again shortly.': [
    'Las descargas no están disponibles por el momento. Volvé a intentarlo en un rato.',
    'Downloads sind vorübergehend nicht verfügbar. Bitte versuche es gleich noch einmal.',
  ],
  'Your session has changed. Please sign in again.': [
    'Tu sesión cambió. Volvé a iniciar sesión.',
    'Deine Sitzung hat sich geändert. Bitte melde dich erneut an.',
  ],
  'No download is published for this season yet.': [
    'Todavía no hay una descarga publicada para esta temporada.',
    'Für diese Staffel ist noch kein Download veröffentlicht.',
  ],
  'The download request could not be processed. Please try again.': [
    'No se pudo procesar la solicitud de descarga. Volvé a intentarlo.',
    'Die Download-Anfrage konnte nicht verarbeitet werden. Bitte versuche es erneut.',
  ],
  'The server did not provide a valid SHA-256.': [
    'El servidor no proporcionó un SHA-256 válido.',
    'Der Server hat keinen gültigen SHA-256-Wert geliefert.',
  ],
  'Please sign in before installing.': ['Iniciá sesión antes de instalar.', 'Bitte melde dich vor der Installation an.'],
  'Could not cancel download. Please try again.': [
    'No se pudo cancelar la descarga. Volvé a intentarlo.',
    'Der Download konnte nicht abgebrochen werden. Bitte versuche es erneut.',
  ],
  'The game started, but your launcher preference could not be read. The launcher will stay open.': [
    'El juego se inició, pero no se pudo leer tu preferencia del launcher. El launcher va a quedar abierto.',
    'Das Spiel wurde gestartet, aber deine Launcher-Einstellung konnte nicht gelesen werden. Der Launcher bleibt geöffnet.',
  ],
  'The game is still starting. The launcher will stay open.': [
    'El juego todavía se está iniciando. El launcher va a quedar abierto.',
    'Das Spiel startet noch. Der Launcher bleibt geöffnet.',
  ],
  'The game started, but the launcher could not be minimised.': [
    'El juego se inició, pero no se pudo minimizar el launcher.',
    'Das Spiel wurde gestartet, aber der Launcher konnte nicht minimiert werden.',
  ],
  'The game started, but the launcher could not be closed.': [
    'El juego se inició, pero no se pudo cerrar el launcher.',
    'Das Spiel wurde gestartet, aber der Launcher konnte nicht geschlossen werden.',
  ],
  'Download failed: unknown error.': ['La descarga falló: error desconocido.', 'Download fehlgeschlagen: unbekannter Fehler.'],

  // Online play
  '← Back to Launcher': ['← Volver al launcher', '← Zurück zum Launcher'],
  'Varkhold. Season {season}': ['Varkhold. Temporada {season}', 'Varkhold. Staffel {season}'],
  '⛶ Fullscreen': ['⛶ Pantalla completa', '⛶ Vollbild'],
  '↙ Exit Fullscreen': ['↙ Salir de pantalla completa', '↙ Vollbild beenden'],
  'Varkhold Online': ['Varkhold Online', 'Varkhold Online'],
  'Fullscreen is not available in this window.': [
    'La pantalla completa no está disponible en esta ventana.',
    'Der Vollbildmodus ist in diesem Fenster nicht verfügbar.',
  ],

  // Notification centre
  Notifications: ['Notificaciones', 'Benachrichtigungen'],
  '{count} unread notifications': ['{count} notificaciones sin leer', '{count} ungelesene Benachrichtigungen'],
  'Close notifications': ['Cerrar notificaciones', 'Benachrichtigungen schließen'],
  'Replies to your reports': ['Respuestas a tus reportes', 'Antworten auf deine Meldungen'],
  'Varkhold replied to one of your reports.': [
    'Varkhold respondió uno de tus reportes.',
    'Varkhold hat auf eine deiner Meldungen geantwortet.',
  ],
  'You have new replies in {count} reports.': [
    'Tenés respuestas nuevas en {count} reportes.',
    'Du hast neue Antworten in {count} Meldungen.',
  ],
  'View my reports': ['Ver mis reportes', 'Meine Meldungen ansehen'],
  News: ['Novedades', 'Neuigkeiten'],
  'View news': ['Ver novedades', 'Neuigkeiten ansehen'],
  'Launcher update': ['Actualización del launcher', 'Launcher-Update'],
  New: ['Nuevo', 'Neu'],
  'View update': ['Ver actualización', 'Update ansehen'],
  'Game updates': ['Actualizaciones de juegos', 'Spiel-Updates'],
  'Season {season}: ': ['Temporada {season}: ', 'Staffel {season}: '],
  'View game updates': ['Ver actualizaciones de juegos', 'Spiel-Updates ansehen'],
  'No notifications yet': ['Todavía no hay notificaciones', 'Noch keine Benachrichtigungen'],
  'Replies to your reports, news, game and launcher updates will appear here.': [
    'Acá vas a ver las respuestas a tus reportes, las novedades y las actualizaciones de juegos y del launcher.',
    'Hier erscheinen Antworten auf deine Meldungen, Neuigkeiten sowie Spiel- und Launcher-Updates.',
  ],

  // Home page and news
  'Your adventure continues': ['Tu aventura continúa', 'Dein Abenteuer geht weiter'],
  'Return to your seasons and continue the story.': [
    'Volvé a tus temporadas y seguí la historia.',
    'Kehre zu deinen Staffeln zurück und setze die Geschichte fort.',
  ],
  'Go to my library': ['Ir a mi biblioteca', 'Zu meiner Bibliothek'],
  'Latest news': ['Últimas novedades', 'Neueste Nachrichten'],
  'From Patreon': ['Desde Patreon', 'Von Patreon'],
  Community: ['Comunidad', 'Community'],
  'Official website': ['Sitio web oficial', 'Offizielle Website'],
  Patreon: ['Patreon', 'Patreon'],
  'itch.io': ['itch.io', 'itch.io'],
  Instagram: ['Instagram', 'Instagram'],
  X: ['X', 'X'],
  Bluesky: ['Bluesky', 'Bluesky'],
  'Open {platform}': ['Abrir {platform}', '{platform} öffnen'],
  'Loading news...': ['Cargando novedades...', 'Neuigkeiten werden geladen...'],
  'News could not be loaded.': ['No se pudieron cargar las novedades.', 'Die Neuigkeiten konnten nicht geladen werden.'],
  'No news yet': ['Todavía no hay novedades', 'Noch keine Neuigkeiten'],
  'Check your connection and try again.': [
    'Revisá tu conexión y volvé a intentarlo.',
    'Prüfe deine Verbindung und versuche es erneut.',
  ],
  'Announcements, previews and new releases from Varkhold will appear here.': [
    'Acá vas a ver anuncios, adelantos y nuevos lanzamientos de Varkhold.',
    'Hier erscheinen Ankündigungen, Vorschauen und neue Veröffentlichungen von Varkhold.',
  ],
  'Try again': ['Volver a intentar', 'Erneut versuchen'],
  'Showing previously loaded news while the connection is unavailable.': [
    'Mostrando novedades cargadas antes mientras no hay conexión.',
    'Solange keine Verbindung besteht, werden zuvor geladene Neuigkeiten angezeigt.',
  ],
  'Members only': ['Solo para miembros', 'Nur für Mitglieder'],
  'Latest publication': ['Última publicación', 'Neueste Veröffentlichung'],
  'Open this members-only publication on Patreon.': [
    'Abrí esta publicación exclusiva para miembros en Patreon.',
    'Öffne diesen Beitrag nur für Mitglieder auf Patreon.',
  ],
  'Read on Patreon': ['Leer en Patreon', 'Auf Patreon lesen'],
  'Read more': ['Leer más', 'Weiterlesen'],
  'Could not open this link. Please try again.': [
    'No se pudo abrir este enlace. Volvé a intentarlo.',
    'Dieser Link konnte nicht geöffnet werden. Bitte versuche es erneut.',
  ],
};
