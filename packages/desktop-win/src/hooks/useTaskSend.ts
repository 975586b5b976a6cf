/**
 * Sending the held parse (the capture flow's `handleSend`) and turbo mode's automatic send.
 *
 * The flow owns the parse and the phase; this hook asks it to enter phase `send` (`beginSend`),
 * posts the create request and reports the result back (`endSend`). Success toasts, the shell's
 * bookkeeping and the desktop notice happen even when the view was left meanwhile; an answer that
 * arrives after the session ended changes nothing.
 *
 * Turbo mode sends a parse with a title once, without review. A parse it will not send (blank title)
 * or whose automatic send failed opens the review with the failure, so the user can fix, retry or
 * discard it; it is never sent again on its own.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { isIntegrationEnabled } from '../config/integrationRegistry';
import { useToast } from './useToast';
import {
  buildCreateRequest,
  createIntegrationTask,
  notifyTaskCreated,
  sendFailure,
  type ParsedTask,
  type SendResult,
} from '../services/taskCreate';
import { currentSession } from '../services/tokenStore';
import { httpUrlOrNull } from '../utils/httpUrl';

export type SendPhase = 'idle' | 'processing' | 'send';

/** What the capture flow hands over for sending. */
export interface TaskSendHandoff {
  parsedTask: ParsedTask | null;
  turboMode: boolean;
  loading: SendPhase;
  /** The selected tool as listed; undefined when it is not (or no longer) in the list. */
  integration: { name: string } | undefined;
  selectedProject: string | null;
  /** Enters phase `send` for the held parse; false when nothing may be sent now. */
  beginSend: () => boolean;
  endSend: (result: SendResult) => void;
}

export interface TaskSend {
  handleSend: () => Promise<void>;
  /** Whether the review dialog shows the held parse. */
  reviewOpen: boolean;
}

function hasTitle(parse: ParsedTask): boolean {
  return typeof parse.title === 'string' && parse.title.trim() !== '';
}

export function useTaskSend(handoff: TaskSendHandoff): TaskSend {
  const toast = useToast();
  const latest = useRef(handoff);
  useLayoutEffect(() => {
    latest.current = handoff;
  });
  /** Whether the held parse has had its automatic send (or been passed over by it). */
  const autoSendDone = useRef(false);
  /** Turbo mode holds a parse it did not send, or whose send failed: the review shows it. */
  const [turboReview, setTurboReview] = useState(false);

  const send = useCallback(async (): Promise<SendResult | null> => {
    const { parsedTask, integration, selectedProject, beginSend, endSend } = latest.current;
    if (!parsedTask || !selectedProject || !beginSend()) return null;
    const session = currentSession();
    const title = typeof parsedTask.title === 'string' ? parsedTask.title : '';
    let result: SendResult;
    let link: string | null = null;
    try {
      if (!integration) throw new Error('Integration not found');
      const key = integration.name.toLowerCase();
      if (!isIntegrationEnabled(key)) throw new Error('Integration not supported');
      const { url } = await createIntegrationTask(buildCreateRequest(key, selectedProject, parsedTask));
      link = httpUrlOrNull(url);
      result = { outcome: 'created' };
    } catch (error) {
      result = sendFailure(error);
    }
    // Signed out (or in as someone else) meanwhile: the answer belongs to no one here.
    if (currentSession() !== session) return null;
    if (result.outcome === 'created' && integration) {
      const { name } = integration;
      toast.success(
        `Task created in ${name}!`,
        link ? { action: { label: `Open in ${name}`, href: link } } : undefined,
      );
      endSend(result);
      void notifyTaskCreated(name, title);
    } else {
      endSend(result);
    }
    return result;
  }, [toast]);

  const handleSend = useCallback(async () => {
    await send();
  }, [send]);

  const { parsedTask, turboMode, loading } = handoff;
  // Every transcription starts by dropping the held parse, so a new parse starts unmarked.
  const cleared = parsedTask === null || loading === 'processing';
  if (cleared && turboReview) setTurboReview(false);
  // A parse without a title is not sent automatically: the review asks for one.
  if (!cleared && !turboReview && turboMode && loading === 'idle' && !hasTitle(parsedTask)) setTurboReview(true);

  useEffect(() => {
    if (parsedTask === null || loading === 'processing') {
      autoSendDone.current = false;
      return;
    }
    if (!turboMode || loading !== 'idle' || autoSendDone.current) return;
    autoSendDone.current = true;
    if (!hasTitle(parsedTask)) return;
    void send().then((result) => {
      if (result && result.outcome !== 'created') setTurboReview(true);
    });
  }, [parsedTask, turboMode, loading, send]);

  const reviewOpen = parsedTask !== null && (loading === 'idle' || loading === 'send') && (!turboMode || turboReview);
  return { handleSend, reviewOpen };
}
