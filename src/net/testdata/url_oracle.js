// Parses every URL of a JSON array with the WHATWG URL class and prints, for each, null (parse
// failure) or [scheme, username, password, hostname, port, pathname, search, hash].
'use strict';
const fs = require('fs');
const inputs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = inputs.map((input) => {
  try {
    const u = new URL(input);
    return [u.protocol.slice(0, -1), u.username, u.password, u.hostname, u.port, u.pathname, u.search, u.hash];
  } catch {
    return null;
  }
});
process.stdout.write(JSON.stringify(results));
