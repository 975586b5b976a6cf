/**
 * The task tools' marks as image addresses. Marks come from Simple Icons (CC0, see
 * public/images/tool-icons-LICENSE.txt), imported one by one so only these end up in the bundle; a
 * tool Simple Icons lacks gets a plain badge with its initial in its colour. Each is drawn in the
 * colour the registry gives the tool.
 */
import { siAsana, siClickup, siJira, siLinear, siNotion, siTodoist, siTrello } from 'simple-icons';

interface IconPath {
  path: string;
}

const SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">';

function svgAddress(svg: string): string {
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

/** The mark's outline filled with the tool's colour. */
export function markIcon(icon: IconPath, color: string): string {
  return svgAddress(`${SVG_OPEN}<path fill="${color}" d="${icon.path}"/></svg>`);
}

/**
 * The mark in the tool's colour on a rounded light square: for a tool whose colour is too dark to read
 * on the page's near-black tiles (Notion's black), as such tools show their mark on a light ground.
 */
export function markOnLightIcon(icon: IconPath, color: string): string {
  return svgAddress(
    `${SVG_OPEN}<rect width="24" height="24" rx="5" fill="#ffffff"/>` +
      `<path fill="${color}" transform="translate(3.6 3.6) scale(0.7)" d="${icon.path}"/></svg>`,
  );
}

/** A rounded square in the tool's colour with the name's first letter in white. */
export function letterBadgeIcon(name: string, color: string): string {
  const letter = name.charAt(0).toUpperCase();
  return svgAddress(
    `${SVG_OPEN}<rect width="24" height="24" rx="6" fill="${color}"/>` +
      '<text x="12" y="17" text-anchor="middle" font-family="sans-serif" font-size="14" font-weight="700" fill="#fff">' +
      `${letter}</text></svg>`,
  );
}

/** The marks Simple Icons has, by registry key. */
export const TOOL_MARKS = {
  asana: siAsana,
  notion: siNotion,
  todoist: siTodoist,
  clickup: siClickup,
  trello: siTrello,
  jira: siJira,
  linear: siLinear,
} as const satisfies Record<string, IconPath>;
