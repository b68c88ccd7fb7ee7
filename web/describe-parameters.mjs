// Writes orvane-parameters.mjs beside the module at build time: the
// parameters' symbols, titles, units and start values as the module itself
// describes them, for the AudioWorklet processor, which must name its
// AudioParams before any module instance exists in its scope.
//   node describe-parameters.mjs orvane.wasm orvane-parameters.mjs
import {readFileSync, writeFileSync} from 'node:fs';

import {compileOrvane, instantiateOrvane} from './orvane-engine.mjs';

const [wasmPath, outputPath] = process.argv.slice(2);
const orvane = await instantiateOrvane(await compileOrvane(readFileSync(wasmPath)));
const parameters = orvane.parameters.map(({index, symbol, title, unit, defaultValue, steps}) => ({
  index, symbol, title, unit, defaultValue, steps,
}));
writeFileSync(outputPath,
              '// Generated from orvane.wasm by describe-parameters.mjs at build time.\n' +
              `export const parameters = ${JSON.stringify(parameters, null, 2)};\n`);
