/**
 * Text from an answer cut to what a person can read where it is shown, with the cut said. Huge
 * answers would otherwise freeze the page while it lays them out.
 */
export function readableText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return `${text.slice(0, limit)}… [cut: ${text.length.toLocaleString('en-US')} characters in all]`;
}
