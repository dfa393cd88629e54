#!/usr/bin/env node
// A stand-in for the user's web browser: opens the page it is given, follows its "允许" link
// (the MiAuth approval) and its redirect to the program's sign-in callback, and notes each
// address it opened in the file NUVEL_E2E_BROWSER_LOG names.
import { appendFileSync } from 'node:fs';

const note = (line) => process.env.NUVEL_E2E_BROWSER_LOG && appendFileSync(process.env.NUVEL_E2E_BROWSER_LOG, `${line}\n`);
const url = process.argv[2];
note(`open ${url}`);
const page = await fetch(url);
const html = await page.text();
const link = /<a\s+href="([^"]+)"[^>]*>\s*允许\s*<\/a>/.exec(html);
if (!link) {
  note(`no 允许 link on ${url}`);
  process.exit(1);
}
const approve = new URL(link[1].replaceAll('&amp;', '&'), url);
note(`follow ${approve}`);
const callback = await fetch(approve);
note(`landed ${callback.url} ${callback.status}`);
