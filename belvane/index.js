'use strict';
// The module the install step built for this machine's Node.js or Electron.
module.exports = require('./build/belvane.node');
