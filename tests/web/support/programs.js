// The programs of tests/support the browser tests run beside them (the sound server, its
// recorder, a busy machine, the frames module's classifier), with Debian's Python.
'use strict';

const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');

const python = '/usr/bin/python3';  // Debian's, which has python3-xlib for the frames module
const testSupport = path.join(__dirname, '..', '..', 'support');

// A program of tests/support beside the test, spoken to a line at a time: nextLine() is the next
// line it prints, send(line) writes one to it, finish() closes its input and gives { code,
// output }: its exit status and all it printed that nextLine did not take.
function supportProgram(script, ...args) {
  const program = spawn(python, [path.join(testSupport, script), ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => program.on('close', resolve));
  const lines = readline.createInterface({ input: program.stdout })[Symbol.asyncIterator]();
  return {
    nextLine: async () => {
      const { value, done } = await lines.next();
      if (done) throw new Error(`${script} ${args[0] || ''} ended with ${await ended} before its next line`);
      return value;
    },
    send: (line) => program.stdin.write(`${line}\n`),
    finish: async () => {
      program.stdin.end();
      const rest = [];
      for (let next = await lines.next(); !next.done; next = await lines.next()) rest.push(next.value);
      return { code: await ended, output: rest.join('\n') };
    },
  };
}

// A busy machine (tests/support/busy_machine.py) from now until its close().
async function busyMachine() {
  const load = supportProgram('busy_machine.py');
  await load.nextLine();
  return { close: () => load.finish() };
}

module.exports = {
  python, testSupport, supportProgram, busyMachine,
};
