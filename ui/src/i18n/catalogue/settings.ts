import type { Rows } from './types';

/** The Settings page and the launcher update (card, notice and store texts). */
export const settingsRows: Rows = {
  'CUSTOMISE YOUR ADVENTURE': ['PERSONALIZÁ TU AVENTURA', 'GESTALTE DEIN ABENTEUER'],
  'Configure your Varkhold Launcher.': ['Configurá tu Varkhold Launcher.', 'Konfiguriere deinen Varkhold Launcher.'],
  Language: ['Idioma', 'Sprache'],
  'Launcher language': ['Idioma del launcher', 'Sprache des Launchers'],
  'Applies to the launcher. Your choice is saved automatically.': [
    'Se aplica al launcher. Tu elección se guarda automáticamente.',
    'Gilt für den Launcher. Deine Auswahl wird automatisch gespeichert.',
  ],
  'Saving language...': ['Guardando idioma...', 'Sprache wird gespeichert...'],
  'Language saved.': ['Idioma guardado.', 'Sprache gespeichert.'],
  'Could not save your language. Please try again.': [
    'No se pudo guardar tu idioma. Volvé a intentarlo.',
    'Deine Sprache konnte nicht gespeichert werden. Bitte versuche es erneut.',
  ],
  'Unsupported launcher language.': ['Idioma del launcher no compatible.', 'Nicht unterstützte Launcher-Sprache.'],
  'Unsupported game launch behavior.': [
    'Comportamiento de inicio de juego no compatible.',
    'Nicht unterstütztes Verhalten beim Spielstart.',
  ],
  'Automatic updates must be a boolean.': [
    'Las actualizaciones automáticas tienen que ser verdadero o falso.',
    'Automatische Updates müssen ein Wahrheitswert sein.',
  ],

  // Game Installation
  'Game Installation': ['Instalación de juegos', 'Spielinstallation'],
  'Choose where Varkhold will be installed. Each season will have its own folder.': [
    'Elegí dónde se va a instalar Varkhold. Cada temporada va a tener su propia carpeta.',
    'Wähle, wo Varkhold installiert wird. Jede Staffel bekommt ihren eigenen Ordner.',
  ],
  'Installation Folder': ['Carpeta de instalación', 'Installationsordner'],
  'Loading installation folder...': ['Cargando carpeta de instalación...', 'Installationsordner wird geladen...'],
  'Browse...': ['Examinar...', 'Durchsuchen...'],
  'Restore Default': ['Restaurar predeterminada', 'Standard wiederherstellen'],
  'Changing this setting will affect future installations. Existing games will not be moved or deleted.': [
    'Cambiar esta opción afecta las instalaciones futuras. Los juegos existentes no se mueven ni se borran.',
    'Diese Einstellung wirkt sich auf zukünftige Installationen aus. Vorhandene Spiele werden weder verschoben noch gelöscht.',
  ],
  'Custom installation location': ['Ubicación de instalación personalizada', 'Benutzerdefinierter Installationsort'],
  'Default installation location': ['Ubicación de instalación predeterminada', 'Standard-Installationsort'],
  'Could not load installation settings: {error}': [
    'No se pudo cargar la configuración de instalación: {error}',
    'Die Installationseinstellungen konnten nicht geladen werden: {error}',
  ],
  'Choose Varkhold installation folder': [
    'Elegí la carpeta de instalación de Varkhold',
    'Installationsordner für Varkhold wählen',
  ],
  'Folder selection cancelled.': ['Selección de carpeta cancelada.', 'Ordnerauswahl abgebrochen.'],
  'Installation folder updated successfully.': [
    'La carpeta de instalación se actualizó correctamente.',
    'Der Installationsordner wurde aktualisiert.',
  ],
  'Could not update installation folder: {error}': [
    'No se pudo actualizar la carpeta de instalación: {error}',
    'Der Installationsordner konnte nicht aktualisiert werden: {error}',
  ],
  'Default installation folder restored.': [
    'Se restauró la carpeta de instalación predeterminada.',
    'Der Standard-Installationsordner wurde wiederhergestellt.',
  ],
  'Could not restore default folder: {error}': [
    'No se pudo restaurar la carpeta predeterminada: {error}',
    'Der Standardordner konnte nicht wiederhergestellt werden: {error}',
  ],

  // Launching a game
  'Launching a game': ['Al iniciar un juego', 'Spielstart'],
  'When a downloaded game starts': ['Cuando se inicia un juego descargado', 'Wenn ein heruntergeladenes Spiel startet'],
  'Keep launcher open': ['Mantener el launcher abierto', 'Launcher geöffnet lassen'],
  'Minimise launcher': ['Minimizar el launcher', 'Launcher minimieren'],
  'Close launcher': ['Cerrar el launcher', 'Launcher schließen'],
  'Applies only to downloaded games, after they start successfully. Online play stays inside the launcher.': [
    'Se aplica solo a juegos descargados, una vez que se inician correctamente. El juego en línea queda dentro del launcher.',
    'Gilt nur für heruntergeladene Spiele, nachdem sie erfolgreich gestartet sind. Online-Spiele bleiben im Launcher.',
  ],
  'Could not load your game launch preference. Reopen Settings to try again.': [
    'No se pudo cargar tu preferencia de inicio de juegos. Volvé a abrir Configuración para intentarlo de nuevo.',
    'Deine Einstellung für den Spielstart konnte nicht geladen werden. Öffne die Einstellungen erneut, um es noch einmal zu versuchen.',
  ],
  'Saving preference...': ['Guardando preferencia...', 'Einstellung wird gespeichert...'],
  'Preference saved.': ['Preferencia guardada.', 'Einstellung gespeichert.'],
  'Could not save your game launch preference. Please try again.': [
    'No se pudo guardar tu preferencia de inicio de juegos. Volvé a intentarlo.',
    'Deine Einstellung für den Spielstart konnte nicht gespeichert werden. Bitte versuche es erneut.',
  ],

  // Updates card
  Updates: ['Actualizaciones', 'Updates'],
  'Launcher version: {version}': ['Versión del launcher: {version}', 'Launcher-Version: {version}'],
  'Automatic updates': ['Actualizaciones automáticas', 'Automatische Updates'],
  'Check for updates': ['Buscar actualizaciones', 'Nach Updates suchen'],
  'Update launcher': ['Actualizar launcher', 'Launcher aktualisieren'],
  'Install update and restart': ['Instalar actualización y reiniciar', 'Update installieren und neu starten'],
  'Install update': ['Instalar actualización', 'Update installieren'],
  'Could not load your update preference. Reopen Settings to try again.': [
    'No se pudo cargar tu preferencia de actualizaciones. Volvé a abrir Configuración para intentarlo de nuevo.',
    'Deine Update-Einstellung konnte nicht geladen werden. Öffne die Einstellungen erneut, um es noch einmal zu versuchen.',
  ],
  'Could not save your update preference. Please try again.': [
    'No se pudo guardar tu preferencia de actualizaciones. Volvé a intentarlo.',
    'Deine Update-Einstellung konnte nicht gespeichert werden. Bitte versuche es erneut.',
  ],
  'The launcher notifies you when a new version is available. Enable this option to download and install it automatically while no game or download is running. The launcher closes to install and reopens afterwards. Game updates are separate.': [
    'El launcher te avisa cuando hay una versión nueva. Activá esta opción para descargarla e instalarla automáticamente mientras no haya ningún juego ni descarga en curso. El launcher se cierra para instalarla y después se vuelve a abrir. Las actualizaciones de los juegos son aparte.',
    'Der Launcher benachrichtigt dich, wenn eine neue Version verfügbar ist. Aktiviere diese Option, um sie automatisch herunterzuladen und zu installieren, solange kein Spiel und kein Download läuft. Der Launcher schließt sich zur Installation und öffnet sich danach wieder. Spiel-Updates sind davon getrennt.',
  ],
  'The launcher notifies you when a new version is available. Enable this option to download and install it automatically while no game or download is running. Linux may ask for administrator authorisation before installing. Game updates are separate.': [
    'El launcher te avisa cuando hay una versión nueva. Activá esta opción para descargarla e instalarla automáticamente mientras no haya ningún juego ni descarga en curso. Linux puede pedirte autorización de administrador antes de instalarla. Las actualizaciones de los juegos son aparte.',
    'Der Launcher benachrichtigt dich, wenn eine neue Version verfügbar ist. Aktiviere diese Option, um sie automatisch herunterzuladen und zu installieren, solange kein Spiel und kein Download läuft. Linux fragt vor der Installation eventuell nach Administratorrechten. Spiel-Updates sind davon getrennt.',
  ],
  'The launcher notifies you when a new version is available. Enable this option to download it automatically when no game is running. Android will ask you to confirm installation.': [
    'El launcher te avisa cuando hay una versión nueva. Activá esta opción para descargarla automáticamente cuando no haya ningún juego en curso. Android te va a pedir que confirmes la instalación.',
    'Der Launcher benachrichtigt dich, wenn eine neue Version verfügbar ist. Aktiviere diese Option, um sie automatisch herunterzuladen, wenn kein Spiel läuft. Android bittet dich, die Installation zu bestätigen.',
  ],

  // Launcher update states and errors
  'Loading launcher update settings...': [
    'Cargando la configuración de actualizaciones del launcher...',
    'Einstellungen für Launcher-Updates werden geladen...',
  ],
  'Launcher updates are disabled in development builds.': [
    'Las actualizaciones del launcher están desactivadas en las versiones de desarrollo.',
    'Launcher-Updates sind in Entwicklungsversionen deaktiviert.',
  ],
  'Launcher updates are not configured for this build.': [
    'Las actualizaciones del launcher no están configuradas en esta versión.',
    'Launcher-Updates sind für diese Version nicht eingerichtet.',
  ],
  'Ready to check for launcher updates.': [
    'Listo para buscar actualizaciones del launcher.',
    'Bereit, nach Launcher-Updates zu suchen.',
  ],
  'Checking for launcher updates...': ['Buscando actualizaciones del launcher...', 'Es wird nach Launcher-Updates gesucht...'],
  'The launcher is up to date.': ['El launcher está actualizado.', 'Der Launcher ist auf dem neuesten Stand.'],
  'Launcher version {version} is available.': [
    'La versión {version} del launcher está disponible.',
    'Launcher-Version {version} ist verfügbar.',
  ],
  'Launcher version {version} is available. It did not start last time.': [
    'La versión {version} del launcher está disponible. La última vez no se inició.',
    'Launcher-Version {version} ist verfügbar. Beim letzten Mal ist sie nicht gestartet.',
  ],
  'Launcher version {version} did not start last time, so it is not installed automatically.': [
    'La versión {version} del launcher no se inició la última vez, así que no se instala automáticamente.',
    'Launcher-Version {version} ist beim letzten Mal nicht gestartet und wird deshalb nicht automatisch installiert.',
  ],
  'Downloading the launcher update...': [
    'Descargando la actualización del launcher...',
    'Launcher-Update wird heruntergeladen...',
  ],
  'Launcher update ready. Install it when you are ready to restart.': [
    'La actualización del launcher está lista. Instalala cuando puedas reiniciar.',
    'Das Launcher-Update ist bereit. Installiere es, wenn du neu starten möchtest.',
  ],
  'Installing the launcher update. The launcher will close.': [
    'Instalando la actualización del launcher. El launcher se va a cerrar.',
    'Das Launcher-Update wird installiert. Der Launcher wird geschlossen.',
  ],
  'Installing the launcher update. Linux may ask for administrator authorisation.': [
    'Instalando la actualización del launcher. Linux puede pedirte autorización de administrador.',
    'Das Launcher-Update wird installiert. Linux fragt eventuell nach Administratorrechten.',
  ],
  'The launcher update is installed. Please restart the launcher.': [
    'La actualización del launcher está instalada. Reiniciá el launcher.',
    'Das Launcher-Update ist installiert. Bitte starte den Launcher neu.',
  ],
  'The update is ready. Confirm installation in Android, then reopen the launcher.': [
    'La actualización está lista. Confirmá la instalación en Android y después volvé a abrir el launcher.',
    'Das Update ist bereit. Bestätige die Installation in Android und öffne den Launcher danach erneut.',
  ],
  'Launcher update progress': ['Progreso de la actualización del launcher', 'Fortschritt des Launcher-Updates'],
  'Downloading a launcher update. Keep the launcher open; games and downloads will be available afterwards.': [
    'Descargando una actualización del launcher. Dejá el launcher abierto; los juegos y las descargas van a estar disponibles después.',
    'Ein Launcher-Update wird heruntergeladen. Lass den Launcher geöffnet; Spiele und Downloads sind danach wieder verfügbar.',
  ],
  'Launcher update ready. Open Settings to install.': [
    'La actualización del launcher está lista. Abrí Configuración para instalarla.',
    'Das Launcher-Update ist bereit. Öffne die Einstellungen, um es zu installieren.',
  ],
  'Close the game and wait for downloads to finish before updating the launcher.': [
    'Cerrá el juego y esperá a que terminen las descargas antes de actualizar el launcher.',
    'Schließe das Spiel und warte, bis die Downloads abgeschlossen sind, bevor du den Launcher aktualisierst.',
  ],
  'Download the launcher update again before installing.': [
    'Volvé a descargar la actualización del launcher antes de instalarla.',
    'Lade das Launcher-Update vor der Installation erneut herunter.',
  ],
  'Launcher updates require the official DEB or AppImage package on Linux.': [
    'En Linux, las actualizaciones del launcher requieren el paquete oficial DEB o AppImage.',
    'Unter Linux benötigen Launcher-Updates das offizielle DEB- oder AppImage-Paket.',
  ],
  'Allow Varkhold Launcher to install updates in Android settings, then try again.': [
    'Permití que Varkhold Launcher instale actualizaciones en la configuración de Android y volvé a intentarlo.',
    'Erlaube Varkhold Launcher in den Android-Einstellungen, Updates zu installieren, und versuche es dann erneut.',
  ],
  'Could not check for launcher updates. Please try again.': [
    'No se pudo buscar actualizaciones del launcher. Volvé a intentarlo.',
    'Es konnte nicht nach Launcher-Updates gesucht werden. Bitte versuche es erneut.',
  ],
  'Could not download the launcher update. Please try again.': [
    'No se pudo descargar la actualización del launcher. Volvé a intentarlo.',
    'Das Launcher-Update konnte nicht heruntergeladen werden. Bitte versuche es erneut.',
  ],
  'Could not install the launcher update. The launcher is still open. Please try again.': [
    'No se pudo instalar la actualización del launcher. El launcher sigue abierto. Volvé a intentarlo.',
    'Das Launcher-Update konnte nicht installiert werden. Der Launcher ist noch geöffnet. Bitte versuche es erneut.',
  ],
  'Could not read your update preference. Automatic updates are paused.': [
    'No se pudo leer tu preferencia de actualizaciones. Las actualizaciones automáticas están en pausa.',
    'Deine Update-Einstellung konnte nicht gelesen werden. Automatische Updates sind pausiert.',
  ],
  'Confirm the update in Android. If you cancelled, you can try again.': [
    'Confirmá la actualización en Android. Si la cancelaste, podés volver a intentarlo.',
    'Bestätige das Update in Android. Wenn du abgebrochen hast, kannst du es erneut versuchen.',
  ],
};
