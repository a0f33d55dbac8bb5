import type { Rows } from './types';

/** The account page, the avatar picker, and the texts of the authentication service and network layer. */
export const accountRows: Rows = {
  'Use 3 to 24 characters: letters, numbers, dots, hyphens or underscores. Start with a letter or number.': [
    'Usá de 3 a 24 caracteres: letras, números, puntos, guiones o guiones bajos. Empezá con una letra o un número.',
    'Verwende 3 bis 24 Zeichen: Buchstaben, Ziffern, Punkte, Bindestriche oder Unterstriche. Beginne mit einem Buchstaben oder einer Ziffer.',
  ],
  'VARKHOLD ACCOUNT': ['CUENTA DE VARKHOLD', 'VARKHOLD-KONTO'],
  'Log In': ['Iniciar sesión', 'Anmelden'],
  'Create Account': ['Crear cuenta', 'Konto erstellen'],
  'Welcome back, adventurer': ['Bienvenido de vuelta, aventurero', 'Willkommen zurück, Abenteurer'],
  'Begin your adventure': ['Empezá tu aventura', 'Beginne dein Abenteuer'],
  'Enter Varkhold': ['Entrá a Varkhold', 'Betritt Varkhold'],
  'Join Varkhold': ['Unite a Varkhold', 'Tritt Varkhold bei'],
  'Launcher username': ['Nombre de usuario del launcher', 'Launcher-Benutzername'],
  'Email Address': ['Correo electrónico', 'E-Mail-Adresse'],
  Password: ['Contraseña', 'Passwort'],
  'Please wait...': ['Esperá un momento...', 'Bitte warten...'],
  'New here? Create Account': ['¿Sos nuevo? Crear cuenta', 'Neu hier? Konto erstellen'],
  'Already have an account? Log In': ['¿Ya tenés una cuenta? Iniciar sesión', 'Du hast schon ein Konto? Anmelden'],
  'If this email can be registered, you will receive a confirmation link. Check your inbox and spam, or sign in if you already have an account.': [
    'Si este correo se puede registrar, vas a recibir un enlace de confirmación. Revisá tu bandeja de entrada y el spam, o iniciá sesión si ya tenés una cuenta.',
    'Wenn diese E-Mail-Adresse registriert werden kann, erhältst du einen Bestätigungslink. Sieh in deinem Posteingang und im Spam-Ordner nach oder melde dich an, wenn du schon ein Konto hast.',
  ],
  'Something went wrong.': ['Algo salió mal.', 'Etwas ist schiefgelaufen.'],
  'Your Varkhold account': ['Tu cuenta de Varkhold', 'Dein Varkhold-Konto'],
  'Change avatar': ['Cambiar avatar', 'Avatar ändern'],
  'Log Out': ['Cerrar sesión', 'Abmelden'],
  'Save username': ['Guardar nombre de usuario', 'Benutzernamen speichern'],
  'Saving...': ['Guardando...', 'Wird gespeichert...'],
  'This name appears in your launcher profile. Sign in with your email address.': [
    'Este nombre aparece en tu perfil del launcher. Iniciá sesión con tu correo electrónico.',
    'Dieser Name erscheint in deinem Launcher-Profil. Melde dich mit deiner E-Mail-Adresse an.',
  ],
  'Username saved.': ['Nombre de usuario guardado.', 'Benutzername gespeichert.'],
  'Could not save your username. Please try again.': [
    'No se pudo guardar tu nombre de usuario. Volvé a intentarlo.',
    'Dein Benutzername konnte nicht gespeichert werden. Bitte versuche es erneut.',
  ],
  'Choose an available avatar.': ['Elegí un avatar disponible.', 'Wähle einen verfügbaren Avatar.'],
  'Could not save your avatar. Please try again.': [
    'No se pudo guardar tu avatar. Volvé a intentarlo.',
    'Dein Avatar konnte nicht gespeichert werden. Bitte versuche es erneut.',
  ],
  'Choose your avatar': ['Elegí tu avatar', 'Wähle deinen Avatar'],
  'Close avatar picker': ['Cerrar selector de avatar', 'Avatarauswahl schließen'],
  'Pick a character to represent your account.': [
    'Elegí un personaje que represente tu cuenta.',
    'Wähle eine Figur, die dein Konto darstellt.',
  ],
  'Default avatar': ['Avatar de VK', 'VK-Avatar'],
  Cancel: ['Cancelar', 'Abbrechen'],
  'Save avatar': ['Guardar avatar', 'Avatar speichern'],
  'You have signed out.': ['Cerraste sesión.', 'Du hast dich abgemeldet.'],
  'Could not log out.': ['No se pudo cerrar la sesión.', 'Abmelden fehlgeschlagen.'],

  // Authentication service
  'Invalid login credentials': ['El correo o la contraseña son incorrectos.', 'E-Mail-Adresse oder Passwort ist falsch.'],
  'Email not confirmed': [
    'Tu correo todavía no está confirmado. Revisá tu bandeja de entrada.',
    'Deine E-Mail-Adresse ist noch nicht bestätigt. Sieh in deinem Posteingang nach.',
  ],
  'User already registered': ['Este correo ya está registrado.', 'Diese E-Mail-Adresse ist bereits registriert.'],
  'Password should be at least 6 characters.': [
    'La contraseña tiene que tener al menos 6 caracteres.',
    'Das Passwort muss mindestens 6 Zeichen lang sein.',
  ],
  'Email rate limit exceeded': [
    'Se enviaron demasiados correos. Esperá un rato y volvé a intentarlo.',
    'Es wurden zu viele E-Mails gesendet. Warte eine Weile und versuche es dann erneut.',
  ],
  'Signup requires a valid password': [
    'Para registrarte necesitás una contraseña válida.',
    'Für die Registrierung brauchst du ein gültiges Passwort.',
  ],
  'Unable to validate email address: invalid format': [
    'El formato del correo electrónico no es válido.',
    'Das Format der E-Mail-Adresse ist ungültig.',
  ],
  'Method not allowed': ['Operación no permitida.', 'Vorgang nicht erlaubt.'],
  'Authentication required': ['Tenés que iniciar sesión.', 'Anmeldung erforderlich.'],
  'Edge Function returned a non-2xx status code': [
    'El servicio respondió con un error. Volvé a intentarlo.',
    'Der Dienst hat mit einem Fehler geantwortet. Bitte versuche es erneut.',
  ],

  // Network layer
  'Failed to fetch': [
    'No se pudo conectar. Revisá tu conexión a Internet.',
    'Verbindung fehlgeschlagen. Prüfe deine Internetverbindung.',
  ],
  'NetworkError when attempting to fetch resource.': [
    'No se pudo conectar. Revisá tu conexión a Internet.',
    'Verbindung fehlgeschlagen. Prüfe deine Internetverbindung.',
  ],
  'Network request failed': [
    'No se pudo conectar. Revisá tu conexión a Internet.',
    'Verbindung fehlgeschlagen. Prüfe deine Internetverbindung.',
  ],
};
