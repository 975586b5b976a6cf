import license from 'rollup-plugin-license';
import type { Dependency } from 'rollup-plugin-license';
import type { Plugin } from 'vite';

// The notices of every installed package whose code is in the bundle, served like any other
// embedded file at /THIRD_PARTY_LICENSES.txt.
export const thirdPartyLicensesFile = 'THIRD_PARTY_LICENSES.txt';

const heading = 'Quorvane includes the following third-party packages. Their licences and notices follow.';

function notice(dependency: Dependency): string {
  const lines = [
    `${dependency.name ?? '(unnamed package)'} ${dependency.version ?? ''}`.trim(),
    `License: ${dependency.license ?? 'not stated'}`,
  ];
  if (dependency.homepage) lines.push(`Homepage: ${dependency.homepage}`);
  lines.push('', dependency.licenseText?.trim() || '(the package ships no licence file)');
  if (dependency.noticeText) lines.push('', dependency.noticeText.trim());
  return lines.join('\n');
}

export function formatNotices(dependencies: readonly Dependency[]): string {
  const sorted = [...dependencies].sort(
    (a, b) => (a.name ?? '').localeCompare(b.name ?? '') || (a.version ?? '').localeCompare(b.version ?? ''),
  );
  const separator = `\n\n${'-'.repeat(80)}\n\n`;
  return [heading, ...sorted.map(notice)].join(separator) + '\n';
}

// rollup-plugin-license finds the package of every module rendered into a chunk; its report is
// emitted as an asset of the bundle, so it lands in whatever folder the build writes to. The
// workspace's own packages are private and are left out.
export function thirdPartyLicenses(): Plugin {
  let text = '';
  const scanner = license({
    thirdParty: {
      includePrivate: false,
      multipleVersions: true,
      output: (dependencies) => {
        text = formatNotices(dependencies);
      },
    },
  });
  type Hook = (this: unknown, ...args: unknown[]) => unknown;
  const renderChunk = scanner.renderChunk as Hook;
  const generateBundle = scanner.generateBundle as Hook;
  return {
    name: 'quorvane-third-party-licenses',
    apply: 'build',
    renderChunk(...args) {
      // Only its scan is wanted: the chunk itself stays as it is (no banner is configured).
      renderChunk.call(this, ...args);
      return null;
    },
    generateBundle(...args) {
      generateBundle.call(this, ...args);
      this.emitFile({ type: 'asset', fileName: thirdPartyLicensesFile, source: text });
    },
  };
}
