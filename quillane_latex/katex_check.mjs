// Checks that a real math renderer accepts the LaTeX quillane writes: runs
// `quillane render --format json` on each Python file (a directory stands for its
// *.py files) and feeds every math block's LaTeX, and every display of the document's
// Markdown (grouped displays and annotations among them), to KaTeX in strict display mode.
// Then renders the document's Markdown as a Markdown preview does, with markdown-it and
// VS Code's KaTeX plugin (@vscode/markdown-it-katex): every display must come out as one
// KaTeX display and none as an error.
// Usage: node katex_check.mjs --quillane BIN --katex DIR PATH...
// Exits 1 when any block fails, when quillane fails, or when no math block was found;
// exits 77 (a skip for CTest) when katex, markdown-it or the plugin is not installed under
// DIR, unless the environment sets QUILLANE_KATEX_REQUIRED=1, as scripts/test.sh does.
import { spawnSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import process from 'node:process';

function parseArguments(argv) {
  const options = { quillane: null, katex: null, paths: [] };
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--quillane' || argv[i] === '--katex') {
      if (i + 1 >= argv.length) {
        throw new Error(`${argv[i]} needs a value`);
      }
      options[argv[i].slice(2)] = argv[++i];
    } else {
      options.paths.push(argv[i]);
    }
  }
  if (!options.quillane || !options.katex || options.paths.length === 0) {
    throw new Error('usage: node katex_check.mjs --quillane BIN --katex DIR PATH...');
  }
  return options;
}

function pythonFiles(paths) {
  const files = [];
  for (const p of paths) {
    if (statSync(p).isDirectory()) {
      for (const name of readdirSync(p).sort()) {
        if (name.endsWith('.py')) {
          files.push(path.join(p, name));
        }
      }
    } else {
      files.push(p);
    }
  }
  return files;
}

const skipStatus = 77;

// The bodies of the "$$" displays of a Markdown document, fenced code passed over. Lines are
// read without their indentation: a body's displays are indented under its lead line.
function displays(markdown) {
  const found = [];
  let fence = null;
  let body = null;
  for (const line of markdown.split('\n').map((text) => text.replace(/^ +/, ''))) {
    if (body !== null) {
      if (line === '$$') {
        found.push(body.join('\n'));
        body = null;
      } else {
        body.push(line);
      }
    } else if (fence !== null) {
      if (line === fence) {
        fence = null;
      }
    } else if (/^`{3,}/.test(line)) {
      fence = line.match(/^`+/)[0];
    } else if (line === '$$') {
      body = [];
    }
  }
  return found;
}

// Thrown when the katex package itself cannot be found.
class KatexMissing extends Error {}

function loadPackage(dir, name) {
  const require = createRequire(path.join(path.resolve(dir), 'index.js'));
  let resolved;
  try {
    resolved = require.resolve(name);
  } catch (error) {
    throw new KatexMissing(
        `${name} not found under ${dir}: run scripts/install-katex.sh (${error.message})`);
  }
  return require(resolved);
}

// markdown-it with the KaTeX plugin of VS Code's Markdown preview; errors are drawn, not
// thrown, so that they can be counted.
function loadPreview(dir) {
  const MarkdownIt = loadPackage(dir, 'markdown-it');
  const plugin = loadPackage(dir, '@vscode/markdown-it-katex');
  return new MarkdownIt().use(plugin.default ?? plugin, { throwOnError: false });
}

// Non-ASCII letters in math are accepted (names such as α_1 or ω); everything else
// that strict mode objects to is an error.
const katexOptions = {
  displayMode: true,
  throwOnError: true,
  strict: (code) => (code === 'unicodeTextInMathMode' ? 'ignore' : 'error'),
};

function main() {
  const options = parseArguments(process.argv.slice(2));
  const katex = loadPackage(options.katex, 'katex');
  const preview = loadPreview(options.katex);
  let checked = 0;
  let previewed = 0;
  let failures = 0;
  for (const file of pythonFiles(options.paths)) {
    const run = spawnSync(options.quillane, ['render', file, '--format', 'json'], {
      encoding: 'utf8',
      maxBuffer: 1 << 30,
    });
    if (run.error || run.status !== 0) {
      console.log(`${file}: quillane failed: ${run.error ? run.error.message : run.stderr.trim()}`);
      ++failures;
      continue;
    }
    const document = JSON.parse(run.stdout);
    const check = (where, latex) => {
      ++checked;
      try {
        katex.renderToString(latex, katexOptions);
      } catch (error) {
        ++failures;
        console.log(`${file}:${where}: ${latex}\n    ${error.message}`);
      }
    };
    for (const block of document.blocks) {
      if (block.latex !== null) {
        check(block.range.start.line + 1, block.latex);
      }
    }
    const found = displays(document.markdown);
    for (const display of found) {
      check('markdown', display);
    }
    const html = preview.render(document.markdown);
    const drawn = (html.match(/class="katex-display"/g) || []).length;
    const errors = (html.match(/class="katex-error"/g) || []).length;
    previewed += found.length;
    if (drawn !== found.length || errors !== 0) {
      ++failures;
      console.log(`${file}: markdown-it: ${found.length} displays in the Markdown, ` +
                  `${drawn} KaTeX displays and ${errors} errors in the preview`);
    }
  }
  console.log(`katex: ${checked} formulas checked, ${previewed} displays previewed with ` +
              `markdown-it, ${failures} failed`);
  if (checked === 0) {
    console.log('katex: no math block found');
    return 1;
  }
  return failures === 0 ? 0 : 1;
}

try {
  process.exitCode = main();
} catch (error) {
  console.log(`katex_check: ${error.message}`);
  const required = process.env.QUILLANE_KATEX_REQUIRED === '1';
  process.exitCode = error instanceof KatexMissing && !required ? skipStatus : 1;
}
