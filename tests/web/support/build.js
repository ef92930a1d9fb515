// Where this build's outputs are, for the browser tests: the site tools/build-web.sh writes, the
// staged resources and the capture tool (CTest names each; these defaults are the release build's).
'use strict';

const path = require('node:path');

const repo = path.join(__dirname, '..', '..', '..');
const siteDir = process.env.TESSALOOM_WEB_SITE || path.join(repo, 'build', 'web', 'site');
const captureTool = process.env.TESSALOOM_CAPTURE ||
  path.join(repo, 'build', 'release', 'src', 'capture', 'tessaloom-capture');
const stageDir = process.env.TESSALOOM_STAGE_DIR || path.join(repo, 'build', 'release', 'stage');

module.exports = { siteDir, stageDir, captureTool };
