// A message as the words it shows, for one-line previews: no tags, no markup.
import { stripCueTags } from './cues.js';
import { unescapeHtml } from './escape.js';
import { renderMarkdown } from './markdown.js';

// Tags of the agent service, and one a shortened preview cut off before its end.
const AGENT_TAG = /\[\[(?:agent_\w+|heart_rate:)[^[\]\n]*(?:\]\]|$)/g;
const BLOCK_END = /<br>|<\/(?:p|li|h\d|blockquote|pre|th|td)>/g;
// Every element in the renderer's HTML is its own; the text inside is escaped.
const ELEMENT = /<[^>]*>/g;

export function plainText(text) {
  const html = renderMarkdown(stripCueTags(String(text ?? '')).replace(AGENT_TAG, ' '));
  return unescapeHtml(html.replace(BLOCK_END, ' ').replace(ELEMENT, '')).replace(/\s+/g, ' ').trim();
}
