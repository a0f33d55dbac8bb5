import type { Rows } from './types';

/** The library's own texts beyond the card rows kept with the shell. */
export const libraryRows: Rows = {
  'The download service did not answer in time. Please try again.': [
    'El servicio de descargas no respondió a tiempo. Volvé a intentarlo.',
    'Der Downloaddienst hat nicht rechtzeitig geantwortet. Bitte versuche es erneut.',
  ],
};
