// Where this build's outputs are, for the browser tests: the site tools/build-web.sh writes, the
// staged resources and the capture tool (CTest names each; these defaults are the release build's);
// and the size the piece draws at.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const repo = path.join(__dirname, '..', '..', '..');
const siteDir = process.env.TESSALOOM_WEB_SITE || path.join(repo, 'build', 'web', 'site');
const captureTool = process.env.TESSALOOM_CAPTURE ||
  path.join(repo, 'build', 'release', 'src', 'capture', 'tessaloom-capture');
const stageDir = process.env.TESSALOOM_STAGE_DIR || path.join(repo, 'build', 'release', 'stage');

// The piece's drawing size, from its one place in the source (src/app/piece_window.h).
const pieceWindow = fs.readFileSync(path.join(repo, 'src', 'app', 'piece_window.h'), 'utf8');
const pieceWidth = Number(/constexpr int kPieceWidth = (\d+);/.exec(pieceWindow)[1]);
const pieceHeight = Number(/constexpr int kPieceHeight = (\d+);/.exec(pieceWindow)[1]);

module.exports = { siteDir, stageDir, captureTool, pieceWidth, pieceHeight };
