import type { Rows } from './types';

/** The help page, the FAQ, problem reports and support conversations. */
export const helpRows: Rows = {
  // Help page
  'WE ARE HERE TO HELP': ['ESTAMOS PARA AYUDARTE', 'WIR SIND FÜR DICH DA'],
  'Help & contact': ['Ayuda y contacto', 'Hilfe & Kontakt'],
  'Find an answer, contact Varkhold or tell us what went wrong.': [
    'Encontrá una respuesta, contactá a Varkhold o contanos qué salió mal.',
    'Finde eine Antwort, kontaktiere Varkhold oder sag uns, was schiefgelaufen ist.',
  ],
  'My reports': ['Mis reportes', 'Meine Meldungen'],
  'Talk to Varkhold': ['Hablá con Varkhold', 'Sprich mit Varkhold'],
  'Questions about your adventure? You can also write to us directly.': [
    '¿Tenés preguntas sobre tu aventura? También podés escribirnos directamente.',
    'Fragen zu deinem Abenteuer? Du kannst uns auch direkt schreiben.',
  ],
  'Frequently asked questions': ['Preguntas frecuentes', 'Häufige Fragen'],
  'A little guidance for your next adventure.': [
    'Una pequeña guía para tu próxima aventura.',
    'Ein wenig Orientierung für dein nächstes Abenteuer.',
  ],
  'Report a problem': ['Reportar un problema', 'Problem melden'],
  'Help us make your journey smoother.': ['Ayudanos a que tu viaje sea más fluido.', 'Hilf uns, deine Reise reibungsloser zu machen.'],
  'Open my account': ['Abrir mi cuenta', 'Mein Konto öffnen'],
  'Sign in with your Varkhold account to send a report and screenshots here. No subscription is needed.': [
    'Iniciá sesión con tu cuenta de Varkhold para enviar un reporte y capturas desde acá. No hace falta ninguna suscripción.',
    'Melde dich mit deinem Varkhold-Konto an, um hier eine Meldung mit Screenshots zu senden. Ein Abonnement ist nicht nötig.',
  ],
  'Sign in to report': ['Iniciar sesión para reportar', 'Zum Melden anmelden'],
  'Contact us by email': ['Escribinos por correo', 'Kontaktiere uns per E-Mail'],

  // FAQ
  "Does the launcher choose the game's language?": [
    '¿El launcher elige el idioma del juego?',
    'Wählt der Launcher die Sprache des Spiels?',
  ],
  'Season 3 receives your selected launcher language: Spanish, English or German. Seasons 1 and 2 do not use this language selection.': [
    'La temporada 3 recibe el idioma que elegiste para el launcher: español, inglés o alemán. Las temporadas 1 y 2 no usan esta selección de idioma.',
    'Staffel 3 übernimmt die gewählte Launcher-Sprache: Spanisch, Englisch oder Deutsch. Die Staffeln 1 und 2 verwenden diese Sprachauswahl nicht.',
  ],
  'Open language settings': ['Abrir configuración de idioma', 'Spracheinstellungen öffnen'],
  'Where are downloaded games installed?': [
    '¿Dónde se instalan los juegos descargados?',
    'Wo werden heruntergeladene Spiele installiert?',
  ],
  'You can view or change the installation folder in Settings. Changing it affects future installations; existing games are not moved or deleted.': [
    'Podés ver o cambiar la carpeta de instalación en Configuración. Cambiarla afecta las instalaciones futuras; los juegos existentes no se mueven ni se borran.',
    'Du kannst den Installationsordner in den Einstellungen ansehen oder ändern. Eine Änderung wirkt sich auf zukünftige Installationen aus; vorhandene Spiele werden weder verschoben noch gelöscht.',
  ],
  'Open installation settings': ['Abrir configuración de instalación', 'Installationseinstellungen öffnen'],
  'How do launcher updates work?': [
    '¿Cómo funcionan las actualizaciones del launcher?',
    'Wie funktionieren Launcher-Updates?',
  ],
  'In Settings, enable Automatic updates or use Check for updates. The launcher waits until games and downloads are no longer running before applying its update. Game downloads are managed separately.': [
    'En Configuración, activá Actualizaciones automáticas o usá Buscar actualizaciones. El launcher espera a que no haya juegos ni descargas en curso antes de aplicar su actualización. Las descargas de juegos se gestionan por separado.',
    'Aktiviere in den Einstellungen „Automatische Updates“ oder nutze „Nach Updates suchen“. Der Launcher wartet, bis keine Spiele und Downloads mehr laufen, bevor er sein Update anwendet. Spiel-Downloads werden separat verwaltet.',
  ],
  'Open update settings': ['Abrir configuración de actualizaciones', 'Update-Einstellungen öffnen'],
  'What happens to my saved games?': ['¿Qué pasa con mis partidas guardadas?', 'Was passiert mit meinen Spielständen?'],
  'Online saves belong to the browser or web game storage and are separate from downloaded-game saves. The launcher does not automatically transfer saves from Wix. Do not clear site data or delete saves when troubleshooting. Keep a backup before moving your progress.': [
    'Las partidas en línea quedan guardadas en el navegador o en el almacenamiento del juego web y son independientes de las partidas de los juegos descargados. El launcher no transfiere automáticamente partidas desde Wix. No borres los datos del sitio ni las partidas cuando intentes resolver un problema. Hacé una copia de seguridad antes de mover tu progreso.',
    'Online-Spielstände gehören zum Browser bzw. zum Speicher des Webspiels und sind von den Spielständen heruntergeladener Spiele getrennt. Der Launcher überträgt Spielstände von Wix nicht automatisch. Lösche bei der Fehlersuche keine Websitedaten und keine Spielstände. Lege eine Sicherung an, bevor du deinen Fortschritt verschiebst.',
  ],
  'What should I include in a bug report?': [
    '¿Qué tengo que incluir en un reporte de errores?',
    'Was sollte ich in eine Fehlermeldung schreiben?',
  ],
  'Tell us which season and chapter you were playing, whether it was online or downloaded, what happened and how to reproduce it. You can attach up to 3 screenshots. Never include passwords, access codes or private account information.': [
    'Contanos qué temporada y capítulo estabas jugando, si era en línea o descargado, qué pasó y cómo reproducirlo. Podés adjuntar hasta 3 capturas de pantalla. Nunca incluyas contraseñas, códigos de acceso ni información privada de tu cuenta.',
    'Sag uns, welche Staffel und welches Kapitel du gespielt hast, ob online oder heruntergeladen, was passiert ist und wie man es nachstellen kann. Du kannst bis zu 3 Screenshots anhängen. Gib niemals Passwörter, Zugangscodes oder private Kontodaten an.',
  ],
  // Android answers
  'When you play Season 3 online, it receives your selected launcher language: Spanish, English or German. Seasons 1 and 2 do not use this language selection.': [
    'Cuando jugás la temporada 3 en línea, recibe el idioma que elegiste para el launcher: español, inglés o alemán. Las temporadas 1 y 2 no usan esta selección de idioma.',
    'Wenn du Staffel 3 online spielst, übernimmt sie die gewählte Launcher-Sprache: Spanisch, Englisch oder Deutsch. Die Staffeln 1 und 2 verwenden diese Sprachauswahl nicht.',
  ],
  'In Settings, enable Automatic updates or use Check for updates. The launcher downloads its update while no game is running, and Android asks you to confirm the installation. Online games are updated when you reopen them.': [
    'En Configuración, activá Actualizaciones automáticas o usá Buscar actualizaciones. El launcher descarga su actualización mientras no haya ningún juego en curso y Android te pide que confirmes la instalación. Los juegos en línea se actualizan cuando los volvés a abrir.',
    'Aktiviere in den Einstellungen „Automatische Updates“ oder nutze „Nach Updates suchen“. Der Launcher lädt sein Update herunter, solange kein Spiel läuft, und Android bittet dich, die Installation zu bestätigen. Online-Spiele werden beim nächsten Öffnen aktualisiert.',
  ],
  "Online saves belong to the web game storage inside the launcher app. The launcher does not automatically transfer saves from Wix. Do not clear the app's data or delete saves when troubleshooting.": [
    'Las partidas en línea se guardan en el almacenamiento del juego web dentro de la app del launcher. El launcher no transfiere automáticamente partidas desde Wix. No borres los datos de la app ni las partidas cuando intentes resolver un problema.',
    'Online-Spielstände liegen im Speicher des Webspiels in der Launcher-App. Der Launcher überträgt Spielstände von Wix nicht automatisch. Lösche bei der Fehlersuche weder die App-Daten noch Spielstände.',
  ],
  'Tell us which season and chapter you were playing, what happened and how to reproduce it. You can attach up to 3 screenshots. Never include passwords, access codes or private account information.': [
    'Contanos qué temporada y capítulo estabas jugando, qué pasó y cómo reproducirlo. Podés adjuntar hasta 3 capturas de pantalla. Nunca incluyas contraseñas, códigos de acceso ni información privada de tu cuenta.',
    'Sag uns, welche Staffel und welches Kapitel du gespielt hast, was passiert ist und wie man es nachstellen kann. Du kannst bis zu 3 Screenshots anhängen. Gib niemals Passwörter, Zugangscodes oder private Kontodaten an.',
  ],

  // Report form
  Subject: ['Asunto', 'Betreff'],
  'A short summary of the problem': ['Un resumen breve del problema', 'Eine kurze Zusammenfassung des Problems'],
  'Problem category': ['Categoría del problema', 'Problemkategorie'],
  'The game': ['El juego', 'Das Spiel'],
  'The launcher': ['El launcher', 'Der Launcher'],
  'My account or access': ['Mi cuenta o el acceso', 'Mein Konto oder der Zugang'],
  'Something else': ['Otra cosa', 'Etwas anderes'],
  Season: ['Temporada', 'Staffel'],
  'Not sure': ['No estoy seguro', 'Nicht sicher'],
  'Where does it happen?': ['¿Dónde pasa?', 'Wo tritt es auf?'],
  'Downloaded game': ['Juego descargado', 'Heruntergeladenes Spiel'],
  'Online game': ['Juego en línea', 'Online-Spiel'],
  'Chapter or scene (optional)': ['Capítulo o escena (opcional)', 'Kapitel oder Szene (optional)'],
  'For example: chapter 4, Edrin': ['Por ejemplo: capítulo 4, Edrin', 'Zum Beispiel: Kapitel 4, Edrin'],
  'What happened?': ['¿Qué pasó?', 'Was ist passiert?'],
  'What were you doing? What happened, and what did you expect to happen?': [
    '¿Qué estabas haciendo? ¿Qué pasó y qué esperabas que pasara?',
    'Was hast du gerade gemacht? Was ist passiert und was hast du erwartet?',
  ],
  'Include the steps needed to reproduce the problem.': [
    'Incluí los pasos necesarios para reproducir el problema.',
    'Gib die Schritte an, mit denen sich das Problem nachstellen lässt.',
  ],
  'Screenshots (optional)': ['Capturas de pantalla (opcional)', 'Screenshots (optional)'],
  'Up to 3 PNG, JPEG or WebP images. 4 MiB each, 8 MiB in total.': [
    'Hasta 3 imágenes PNG, JPEG o WebP. 4 MiB cada una, 8 MiB en total.',
    'Bis zu 3 PNG-, JPEG- oder WebP-Bilder. Je 4 MiB, insgesamt 8 MiB.',
  ],
  'Remove screenshot {number}': ['Quitar captura {number}', 'Screenshot {number} entfernen'],
  'Your report, chosen screenshots and replies are saved privately so you can follow the conversation in My reports. We send Varkhold an email notification with your account contact details, launcher version and language. Only screenshots you choose are attached. Do not include passwords or private information.': [
    'Tu reporte, las capturas que elijas y las respuestas se guardan de forma privada para que puedas seguir la conversación en Mis reportes. Le enviamos a Varkhold una notificación por correo con los datos de contacto de tu cuenta, la versión del launcher y el idioma. Solo se adjuntan las capturas que elijas. No incluyas contraseñas ni información privada.',
    'Deine Meldung, die ausgewählten Screenshots und die Antworten werden privat gespeichert, damit du die Unterhaltung unter „Meine Meldungen“ verfolgen kannst. Wir senden Varkhold eine E-Mail-Benachrichtigung mit den Kontaktdaten deines Kontos, der Launcher-Version und der Sprache. Nur die von dir ausgewählten Screenshots werden angehängt. Gib keine Passwörter oder privaten Informationen an.',
  ],
  'Launcher {version} · Language: {language}': ['Launcher {version} · Idioma: {language}', 'Launcher {version} · Sprache: {language}'],
  'Send report': ['Enviar reporte', 'Meldung senden'],
  'Sending report...': ['Enviando reporte...', 'Meldung wird gesendet...'],
  'Write another report': ['Escribir otro reporte', 'Weitere Meldung schreiben'],
  'View my reports': ['Ver mis reportes', 'Meine Meldungen ansehen'],
  'Sending your report. You can keep browsing the launcher.': [
    'Enviando tu reporte. Podés seguir usando el launcher.',
    'Deine Meldung wird gesendet. Du kannst den Launcher weiter nutzen.',
  ],
  'Try again in about {seconds} seconds.': [
    'Volvé a intentarlo en unos {seconds} segundos.',
    'Versuche es in etwa {seconds} Sekunden erneut.',
  ],
  'Report reference: {reference}': ['Referencia del reporte: {reference}', 'Meldungsreferenz: {reference}'],

  // Report checks and answers
  'Choose up to 3 screenshots.': ['Elegí hasta 3 capturas de pantalla.', 'Wähle bis zu 3 Screenshots.'],
  'Choose PNG, JPEG or WebP images.': ['Elegí imágenes PNG, JPEG o WebP.', 'Wähle PNG-, JPEG- oder WebP-Bilder.'],
  'Each screenshot must be 4 MiB or smaller.': [
    'Cada captura tiene que pesar 4 MiB o menos.',
    'Jeder Screenshot darf höchstens 4 MiB groß sein.',
  ],
  'Screenshots must total 8 MiB or less.': [
    'Las capturas no pueden superar 8 MiB en total.',
    'Die Screenshots dürfen zusammen höchstens 8 MiB groß sein.',
  ],
  'Write a subject of 5 to 120 characters.': ['Escribí un asunto de 5 a 120 caracteres.', 'Schreibe einen Betreff mit 5 bis 120 Zeichen.'],
  'Describe the problem in 20 to 6,000 characters.': [
    'Describí el problema en 20 a 6.000 caracteres.',
    'Beschreibe das Problem in 20 bis 6.000 Zeichen.',
  ],
  'Check the report fields and try again.': [
    'Revisá los campos del reporte y volvé a intentarlo.',
    'Prüfe die Felder der Meldung und versuche es erneut.',
  ],
  'Sign in with a confirmed Varkhold account to send a report.': [
    'Iniciá sesión con una cuenta de Varkhold confirmada para enviar un reporte.',
    'Melde dich mit einem bestätigten Varkhold-Konto an, um eine Meldung zu senden.',
  ],
  'Screenshots exceed the allowed size. Use up to 3 images, 4 MiB each and 8 MiB in total.': [
    'Las capturas superan el tamaño permitido. Usá hasta 3 imágenes, de 4 MiB cada una y 8 MiB en total.',
    'Die Screenshots überschreiten die erlaubte Größe. Verwende bis zu 3 Bilder mit je 4 MiB und insgesamt 8 MiB.',
  ],
  'A screenshot could not be accepted. Choose PNG, JPEG or WebP images and try again.': [
    'No se pudo aceptar una captura. Elegí imágenes PNG, JPEG o WebP y volvé a intentarlo.',
    'Ein Screenshot konnte nicht angenommen werden. Wähle PNG-, JPEG- oder WebP-Bilder und versuche es erneut.',
  ],
  'You have sent several reports recently. Please wait before trying again.': [
    'Enviaste varios reportes hace poco. Esperá un poco antes de volver a intentarlo.',
    'Du hast in letzter Zeit mehrere Meldungen gesendet. Bitte warte, bevor du es erneut versuchst.',
  ],
  'Your report is still being processed. Wait a moment, then retry this same report.': [
    'Tu reporte todavía se está procesando. Esperá un momento y después reintentá este mismo reporte.',
    'Deine Meldung wird noch verarbeitet. Warte einen Moment und versuche dann dieselbe Meldung erneut.',
  ],
  'We could not confirm that your report was sent. Your draft is here; please try again or contact us by email.': [
    'No pudimos confirmar que tu reporte se haya enviado. Tu borrador sigue acá; volvé a intentarlo o escribinos por correo.',
    'Wir konnten nicht bestätigen, dass deine Meldung gesendet wurde. Dein Entwurf ist noch da; versuche es erneut oder kontaktiere uns per E-Mail.',
  ],
  'Report delivery is temporarily unavailable. Your draft is here; please contact us by email.': [
    'El envío de reportes no está disponible por el momento. Tu borrador sigue acá; escribinos por correo.',
    'Das Senden von Meldungen ist vorübergehend nicht möglich. Dein Entwurf ist noch da; bitte kontaktiere uns per E-Mail.',
  ],
  'Confirm your Varkhold email address before sending a report here. You can still contact us by email.': [
    'Confirmá tu correo de Varkhold antes de enviar un reporte desde acá. Igual podés escribirnos por correo.',
    'Bestätige deine Varkhold-E-Mail-Adresse, bevor du hier eine Meldung sendest. Du kannst uns trotzdem per E-Mail kontaktieren.',
  ],
  'This report reference belongs to a different submission. Edit your draft before trying again.': [
    'Esta referencia de reporte pertenece a otro envío. Editá tu borrador antes de volver a intentarlo.',
    'Diese Meldungsreferenz gehört zu einer anderen Einsendung. Bearbeite deinen Entwurf, bevor du es erneut versuchst.',
  ],
  'Wait for the launcher update to finish before sending your report. Your draft is kept here.': [
    'Esperá a que termine la actualización del launcher antes de enviar tu reporte. Tu borrador queda guardado acá.',
    'Warte, bis das Launcher-Update abgeschlossen ist, bevor du deine Meldung sendest. Dein Entwurf bleibt hier erhalten.',
  ],
  'Your report was sent to Varkhold. Thank you for helping us improve the game.': [
    'Tu reporte se envió a Varkhold. Gracias por ayudarnos a mejorar el juego.',
    'Deine Meldung wurde an Varkhold gesendet. Danke, dass du uns hilfst, das Spiel zu verbessern.',
  ],

  // Support conversations
  '{count} reports with new replies': ['{count} reportes con respuestas nuevas', '{count} Meldungen mit neuen Antworten'],
  'Back to Help': ['Volver a Ayuda', 'Zurück zur Hilfe'],
  'VARKHOLD SUPPORT': ['SOPORTE DE VARKHOLD', 'VARKHOLD-SUPPORT'],
  'Refresh reports': ['Actualizar reportes', 'Meldungen aktualisieren'],
  'Your conversations with Varkhold. New replies appear here.': [
    'Tus conversaciones con Varkhold. Acá aparecen las respuestas nuevas.',
    'Deine Unterhaltungen mit Varkhold. Neue Antworten erscheinen hier.',
  ],
  'Loading your reports...': ['Cargando tus reportes...', 'Deine Meldungen werden geladen...'],
  'You have not sent any reports yet.': ['Todavía no enviaste ningún reporte.', 'Du hast noch keine Meldungen gesendet.'],
  Answered: ['Respondido', 'Beantwortet'],
  Closed: ['Cerrado', 'Geschlossen'],
  'Awaiting a reply': ['Esperando respuesta', 'Wartet auf Antwort'],
  'New reply': ['Respuesta nueva', 'Neue Antwort'],
  'Load more reports': ['Cargar más reportes', 'Weitere Meldungen laden'],
  'Back to my reports': ['Volver a mis reportes', 'Zurück zu meinen Meldungen'],
  'Your report': ['Tu reporte', 'Deine Meldung'],
  'Loading conversation...': ['Cargando conversación...', 'Unterhaltung wird geladen...'],
  'Varkhold Support': ['Soporte de Varkhold', 'Varkhold-Support'],
  You: ['Vos', 'Du'],
  'View screenshot {number}': ['Ver captura {number}', 'Screenshot {number} ansehen'],
  'Could not load this screenshot. Try again.': [
    'No se pudo cargar esta captura. Volvé a intentarlo.',
    'Dieser Screenshot konnte nicht geladen werden. Versuche es erneut.',
  ],
  'Report screenshot': ['Captura del reporte', 'Screenshot der Meldung'],
  'Load more messages': ['Cargar más mensajes', 'Weitere Nachrichten laden'],
  'Reply to this report': ['Responder a este reporte', 'Auf diese Meldung antworten'],
  'Write your reply to Varkhold': ['Escribí tu respuesta a Varkhold', 'Schreibe deine Antwort an Varkhold'],
  'Replies are saved in this conversation. Do not include passwords or private information.': [
    'Las respuestas se guardan en esta conversación. No incluyas contraseñas ni información privada.',
    'Antworten werden in dieser Unterhaltung gespeichert. Gib keine Passwörter oder privaten Informationen an.',
  ],
  'Send reply': ['Enviar respuesta', 'Antwort senden'],
  'Sending reply...': ['Enviando respuesta...', 'Antwort wird gesendet...'],
  'Close report': ['Cerrar reporte', 'Meldung schließen'],
  'Write a reply of 1 to 6,000 characters.': [
    'Escribí una respuesta de 1 a 6.000 caracteres.',
    'Schreibe eine Antwort mit 1 bis 6.000 Zeichen.',
  ],
  'Your reply was added to the report.': ['Tu respuesta se agregó al reporte.', 'Deine Antwort wurde zur Meldung hinzugefügt.'],
  'Sign in with a confirmed Varkhold account to see your reports.': [
    'Iniciá sesión con una cuenta de Varkhold confirmada para ver tus reportes.',
    'Melde dich mit einem bestätigten Varkhold-Konto an, um deine Meldungen zu sehen.',
  ],
  'Confirm your Varkhold email address to see your reports.': [
    'Confirmá tu correo de Varkhold para ver tus reportes.',
    'Bestätige deine Varkhold-E-Mail-Adresse, um deine Meldungen zu sehen.',
  ],
  'Sign in with your Varkhold account to see your reports.': [
    'Iniciá sesión con tu cuenta de Varkhold para ver tus reportes.',
    'Melde dich mit deinem Varkhold-Konto an, um deine Meldungen zu sehen.',
  ],
  'Check your reply and try again.': ['Revisá tu respuesta y volvé a intentarlo.', 'Prüfe deine Antwort und versuche es erneut.'],
  'This report is not available. Refresh your reports and try again.': [
    'Este reporte no está disponible. Actualizá tus reportes y volvé a intentarlo.',
    'Diese Meldung ist nicht verfügbar. Aktualisiere deine Meldungen und versuche es erneut.',
  ],
  'This report is closed. You can send a new report from Help.': [
    'Este reporte está cerrado. Podés enviar un reporte nuevo desde Ayuda.',
    'Diese Meldung ist geschlossen. Du kannst über „Hilfe“ eine neue Meldung senden.',
  ],
  'This conversation has reached its limit. Please send a new report.': [
    'Esta conversación llegó a su límite. Enviá un reporte nuevo.',
    'Diese Unterhaltung hat ihr Limit erreicht. Bitte sende eine neue Meldung.',
  ],
  'This reply could not be confirmed. Edit it before trying again.': [
    'No se pudo confirmar esta respuesta. Editala antes de volver a intentarlo.',
    'Diese Antwort konnte nicht bestätigt werden. Bearbeite sie, bevor du es erneut versuchst.',
  ],
  'You have sent several replies recently. Please wait before trying again.': [
    'Enviaste varias respuestas hace poco. Esperá un poco antes de volver a intentarlo.',
    'Du hast in letzter Zeit mehrere Antworten gesendet. Bitte warte, bevor du es erneut versuchst.',
  ],
  'Your reports are temporarily unavailable. Please try again.': [
    'Tus reportes no están disponibles por el momento. Volvé a intentarlo.',
    'Deine Meldungen sind vorübergehend nicht verfügbar. Bitte versuche es erneut.',
  ],
  'Wait for the launcher update to finish before sending your reply. Your draft is kept here.': [
    'Esperá a que termine la actualización del launcher antes de enviar tu respuesta. Tu borrador queda guardado acá.',
    'Warte, bis das Launcher-Update abgeschlossen ist, bevor du deine Antwort sendest. Dein Entwurf bleibt hier erhalten.',
  ],
};
