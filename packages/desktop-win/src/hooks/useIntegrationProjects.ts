/**
 * The containers of one tool for a destination chooser: fetched when the tool changes and 300 ms
 * after the search text last changed. A superseded request is cancelled, and only the answer to the
 * latest tool and text is ever shown, however the answers arrive.
 */
import { useEffect, useRef, useState } from 'react';
import { toolKeyOf } from '../services/integrationRows';
import { fetchIntegrationProjects, type ContainerRecord } from '../services/fetchIntegrationProjects';
import { getErrorMessage } from '../types/errors';
import type { IntegrationState } from '../types/integrations';

export const SEARCH_DELAY_MS = 300;

export interface IntegrationProjects {
  projects: ContainerRecord[];
  loading: boolean;
  error: string | null;
}

type Tool = Pick<IntegrationState, 'id' | 'integrationType' | 'name'>;

const NONE: IntegrationProjects = { projects: [], loading: false, error: null };

export function useIntegrationProjects(tool: Tool | null, search: string): IntegrationProjects {
  const [state, setState] = useState<IntegrationProjects>(NONE);
  const toolId = tool?.id ?? null;
  const toolKey = tool ? toolKeyOf(tool) : null;
  const lastTool = useRef<string | null>(null);
  // Without a tool the list empties in the same render, so no stale list is ever drawn.
  if (toolId === null && state !== NONE) setState(NONE);

  useEffect(() => {
    if (toolId === null) {
      lastTool.current = null;
      return;
    }
    // A new tool is fetched at once; a new text of the same tool waits for the typing to pause.
    const toolChanged = lastTool.current !== toolId;
    const controller = new AbortController();
    let latest = true;
    const run = async () => {
      lastTool.current = toolId;
      setState((current) => ({ ...current, loading: true, error: null }));
      try {
        const { projects } = await fetchIntegrationProjects({
          integrationId: toolId,
          ...(toolKey ? { integrationName: toolKey } : {}),
          search,
          signal: controller.signal,
        });
        if (latest) setState({ projects, loading: false, error: null });
      } catch (error) {
        if (latest) setState({ projects: [], loading: false, error: getErrorMessage(error) });
      }
    };
    const timer = setTimeout(() => void run(), toolChanged ? 0 : SEARCH_DELAY_MS);
    return () => {
      latest = false;
      clearTimeout(timer);
      controller.abort();
    };
  }, [toolId, toolKey, search]);

  return state;
}
