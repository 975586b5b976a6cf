import { describe, expect, it } from 'vitest';
import { toIntegrationState } from '../../services/integrationRows';
import { initialDestination } from '../../recorder/capturePick';
import { toggledSavedList } from './flowModel';

const NOW = new Date('2026-03-04T05:06:07.000Z');

function asana(saved: Array<[string, string]>, row: Record<string, unknown> = {}) {
  return toIntegrationState(
    'asana',
    {
      connected: true,
      savedResources: saved.map(([id, name], sortOrder) => ({
        id: `row-${id}`,
        externalResourceId: id,
        name,
        resourceType: 'projects',
        sortOrder,
        isAvailable: true,
        workspaceName: 'Acme',
      })),
      ...row,
    },
    NOW.toISOString(),
  );
}

describe('the capture flow model', () => {
  it.each([
    [
      'the first saved destination',
      asana([
        ['p-1', 'Launch'],
        ['p-2', 'Ops'],
      ]),
      { id: 'p-1', name: 'Launch' },
    ],
    [
      'a default that is not saved, without a name',
      { ...asana([['p-1', 'Launch']]), defaultProject: 'p-9' },
      { id: 'p-9', name: null },
    ],
    [
      'a saved default with its name',
      {
        ...asana([
          ['p-1', 'Launch'],
          ['p-2', 'Ops'],
        ]),
        defaultProject: 'p-2',
      },
      { id: 'p-2', name: 'Ops' },
    ],
    ['nothing saved and no default', asana([]), null],
  ])('starts a tool at %s', (_name, integration, destination) => {
    expect(initialDestination(integration)).toEqual(destination);
  });

  it('puts a newly saved destination first, so it becomes the default', () => {
    const list = toggledSavedList(asana([['p-1', 'Launch']]), { id: 'p-7', name: 'Hiring' }, NOW);
    expect(list).toEqual({
      type: 'projects',
      lastUpdated: NOW.toISOString(),
      items: [
        {
          id: 'p-7',
          name: 'Hiring',
          type: 'projects',
          metadata: { workspaceId: undefined, workspaceName: undefined, isAvailable: true },
        },
        {
          id: 'p-1',
          name: 'Launch',
          type: 'projects',
          metadata: { workspaceId: undefined, workspaceName: 'Acme', isAvailable: true },
        },
      ],
    });
  });

  it('removes a saved destination on unsave, and finds its name in the saved list', () => {
    const list = toggledSavedList(
      asana([
        ['p-1', 'Launch'],
        ['p-2', 'Ops'],
      ]),
      { id: 'p-1', name: null },
      NOW,
    );
    expect(list?.items.map((item) => item.id)).toEqual(['p-2']);
  });

  it('refuses a destination it knows no name for', () => {
    expect(toggledSavedList(asana([]), { id: 'p-5', name: null }, NOW)).toBeNull();
  });
});
