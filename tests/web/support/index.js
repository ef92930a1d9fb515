// What the browser tests and the browser benchmarks share, one module a concern: build.js where
// the build's outputs are, site.js the served site, browsers.js the browsers, page.js the piece's
// page, frames.js its frames, sound.js the song as heard, programs.js the tests/support programs.
// require('./support') (or '../../tests/web/support' from bench/web) gives all of them.
'use strict';

module.exports = {
  ...require('./build'),
  ...require('./site'),
  ...require('./browsers'),
  ...require('./page'),
  ...require('./frames'),
  ...require('./sound'),
  ...require('./programs'),
};
