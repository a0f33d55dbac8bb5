import type { Rows } from './types';

/** The library's own texts beyond the card rows kept with the shell. */
export const libraryRows: Rows = {
  'The download service did not answer in time. Please try again.': [
    'El servicio de descargas no respondió a tiempo. Volvé a intentarlo.',
    'Der Downloaddienst hat nicht rechtzeitig geantwortet. Bitte versuche es erneut.',
  ],

  // Time left of a download, after its speed ("12.4 MB/s · 3 min left")
  '{seconds} s left': ['faltan {seconds} s', 'noch {seconds} s'],
  '{minutes} min left': ['faltan {minutes} min', 'noch {minutes} Min.'],
  '{hours} h {minutes} min left': ['faltan {hours} h {minutes} min', 'noch {hours} Std. {minutes} Min.'],
};
