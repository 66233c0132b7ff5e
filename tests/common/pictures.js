'use strict';
// The page asks the app origin for every outside picture: the address it writes for one.

const viaApp = (address) => 'img?u=' + encodeURIComponent(address);

module.exports = { viaApp };
