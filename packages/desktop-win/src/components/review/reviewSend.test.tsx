import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ReviewFlowDouble, type ReviewFlowDoubleProps } from './testing/ReviewFlowDouble';
import { ToastProvider } from '../../contexts/ToastProvider';
import { installSessionStore, storedPair, type SessionStoreDouble } from '../../lib/testing/sessionStore';
import { DUPLICATE_WARNING, type ParsedTask } from '../../services/taskCreate';
import { clearSession, currentSession } from '../../services/tokenStore';
import { useScriptedBackend, type Reply } from '../../services/testing/scriptedBackend';

const CREATE = '/api/tasks/create-integration';

describe('reviewing and sending the held parse', () => {
  const backend = useScriptedBackend();
  let store: SessionStoreDouble;
  let errors: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    store = installSessionStore(storedPair('access-1', 'refresh-1'));
    store.shell.handle('plugin:notification|is_permission_granted', () => true);
    store.shell.handle('plugin:notification|notify', () => null);
    errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    store.restore();
    vi.restoreAllMocks();
  });

  function renderFlow(props: Partial<ReviewFlowDoubleProps> & { initialParse: ParsedTask | null }) {
    const onTaskSuccess = vi.fn();
    render(
      <ToastProvider>
        <ReviewFlowDouble onTaskSuccess={onTaskSuccess} {...props} />
      </ToastProvider>,
    );
    return { onTaskSuccess };
  }
  const creates = () => backend.requestsTo('POST', CREATE);
  const notifications = () =>
    store.shell.calls.filter((call) => call.cmd === 'plugin:notification|notify').map((call) => call.args.options);
  const answerCreate = (reply: Reply) => backend.answer('POST', CREATE, reply);
  const dialog = () => screen.queryByRole('dialog', { name: 'Review Task' });

  it('sends the reviewed parse unchanged, then toasts with a link, notifies and drops the parse', async () => {
    const user = userEvent.setup();
    answerCreate({
      status: 201,
      json: { success: true, data: { url: 'https://quorvane-local.atlassian.net/browse/OPS-1' } },
    });
    const parse = {
      title: 'Fix login',
      priority: 'high',
      issueType: 'bug',
      tags: ['auth'],
      subtasks: [{ title: 'Patch' }],
    };
    const { onTaskSuccess } = renderFlow({ initialParse: parse });

    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));

    const toast = await screen.findByText('Task created in Jira!');
    const link = within(toast.closest<HTMLElement>('[role="status"]')!).getByRole('link', { name: 'Open in Jira ↗' });
    expect(link).toHaveAttribute('href', 'https://quorvane-local.atlassian.net/browse/OPS-1');
    expect(JSON.parse(creates()[0]!.body)).toEqual({
      integrationType: 'jira',
      containerId: 'OPS',
      title: 'Fix login',
      priority: 'high',
      issueType: 'bug',
      tags: ['auth'],
      subtasks: ['Patch'],
    });
    expect(dialog()).toBeNull();
    expect(onTaskSuccess).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(notifications()).toEqual([{ title: 'Task created in Jira', body: 'Fix login' }]));
  });

  it.each([
    ['no url', { success: true, data: { id: 't-1' } }],
    ['a url of another scheme', { success: true, data: { url: 'javascript:alert(1)' } }],
  ])('toasts without "Open in" for an answer with %s', async (_, json) => {
    const user = userEvent.setup();
    answerCreate({ status: 201, json });
    renderFlow({ initialParse: { title: 'Fix login' } });
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    await screen.findByText('Task created in Jira!');
    expect(screen.queryByRole('link')).toBeNull();
  });

  it('keeps the parse with the error on a refusal, and sends again only when asked', async () => {
    const user = userEvent.setup();
    answerCreate({ status: 400, json: { success: false, error: 'Task title is too long' } });
    renderFlow({ initialParse: { title: 'Fix login' } });
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    expect(await within(dialog()!).findByRole('alert')).toHaveTextContent('Task title is too long');
    expect(creates()).toHaveLength(1);
    answerCreate({ status: 201, json: { success: true } });
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    await screen.findByText('Task created in Jira!');
    expect(creates()).toHaveLength(2);
  });

  it('disables both buttons while sending, so one click sends once', async () => {
    const user = userEvent.setup();
    let answer = () => undefined as void;
    answerCreate({ status: 201, json: { success: true }, after: new Promise<void>((resolve) => (answer = resolve)) });
    renderFlow({ initialParse: { title: 'Fix login' } });
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    const sending = await screen.findByRole('button', { name: 'Sending...' });
    expect(sending).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Discard' })).toBeDisabled();
    await user.click(sending);
    answer();
    await screen.findByText('Task created in Jira!');
    expect(creates()).toHaveLength(1);
  });

  it('refuses a tool the client does not know without a request', async () => {
    const user = userEvent.setup();
    renderFlow({ initialParse: { title: 'Fix login' }, integrationName: 'Basecamp' });
    await user.click(await screen.findByRole('button', { name: 'Create in Basecamp' }));
    expect(await within(dialog()!).findByRole('alert')).toHaveTextContent('Integration not supported');
    expect(creates()).toHaveLength(0);
  });

  it('drops an answer that arrives after the session ended', async () => {
    const user = userEvent.setup();
    let answer = () => undefined as void;
    answerCreate({ status: 201, json: { success: true }, after: new Promise<void>((resolve) => (answer = resolve)) });
    const { onTaskSuccess } = renderFlow({ initialParse: { title: 'Fix login' } });
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    await screen.findByRole('button', { name: 'Sending...' });
    await act(() => clearSession(currentSession()));
    answer();
    await waitFor(() => expect(creates()).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByText('Task created in Jira!')).toBeNull();
    expect(onTaskSuccess).not.toHaveBeenCalled();
    expect(notifications()).toHaveLength(0);
  });

  it('finishes a send whose view was left meanwhile: toast, success and notice still happen', async () => {
    const user = userEvent.setup();
    let answer = () => undefined as void;
    answerCreate({ status: 201, json: { success: true }, after: new Promise<void>((resolve) => (answer = resolve)) });
    const onTaskSuccess = vi.fn();
    const { rerender } = render(
      <ToastProvider>
        <ReviewFlowDouble initialParse={{ title: 'Fix login' }} onTaskSuccess={onTaskSuccess} />
      </ToastProvider>,
    );
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    await screen.findByRole('button', { name: 'Sending...' });
    rerender(<ToastProvider>{null}</ToastProvider>);
    answer();
    await screen.findByText('Task created in Jira!');
    expect(onTaskSuccess).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(notifications()).toHaveLength(1));
  });

  describe('in turbo mode', () => {
    it('sends a parse with a title once, without review', async () => {
      answerCreate({ status: 201, json: { success: true, data: { url: 'https://x.test/1' } } });
      const { onTaskSuccess } = renderFlow({ initialParse: { title: 'Fix login', priority: 'low' }, turboMode: true });
      await screen.findByText('Task created in Jira!');
      expect(dialog()).toBeNull();
      expect(creates()).toHaveLength(1);
      expect(JSON.parse(creates()[0]!.body)).toMatchObject({ title: 'Fix login', priority: 'low' });
      expect(onTaskSuccess).toHaveBeenCalledTimes(1);
    });

    it.each([
      ['blank', '   '],
      ['not a text', 42],
      ['missing', undefined],
    ])(
      'opens the review instead of sending a parse whose title is %s, and typing does not send it',
      async (_, title) => {
        const user = userEvent.setup();
        renderFlow({ initialParse: { title, description: 'Something' }, turboMode: true });
        const review = await screen.findByRole('dialog', { name: 'Review Task' });
        expect(within(review).getByText('Title is required so the task can be created.')).toBeInTheDocument();
        await user.type(within(review).getByRole('textbox', { name: 'Title' }), 'Now titled');
        await new Promise((resolve) => setTimeout(resolve, 50));
        expect(creates()).toHaveLength(0);
      },
    );

    it('opens the review with the failure text after a refused automatic send, and never resends on its own', async () => {
      answerCreate({ status: 400, json: { success: false, error: 'Task title is too long' } });
      renderFlow({ initialParse: { title: 'Fix login' }, turboMode: true });
      const review = await screen.findByRole('dialog', { name: 'Review Task' });
      expect(within(review).getByRole('alert')).toHaveTextContent('Task title is too long');
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect(creates()).toHaveLength(1);
    });

    it.each<[string, Reply]>([
      ['the answer is lost', { drop: true }],
      ['a plain 500', { status: 500, json: { success: false } }],
      ['a gateway failure', { status: 502, json: { success: false } }],
    ])('shows the duplicate warning when %s, having sent once', async (_, reply) => {
      answerCreate(reply);
      renderFlow({ initialParse: { title: 'Fix login' }, turboMode: true });
      const review = await screen.findByRole('dialog', { name: 'Review Task' });
      expect(within(review).getByRole('alert')).toHaveTextContent(DUPLICATE_WARNING);
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect(creates()).toHaveLength(1);
    });

    it('sends the next parse automatically again', async () => {
      answerCreate({ status: 201, json: { success: true } });
      let deliver: (parse: ParsedTask) => void = () => undefined;
      renderFlow({ initialParse: { title: 'First' }, turboMode: true, exposeDeliver: (given) => (deliver = given) });
      await waitFor(() => expect(creates()).toHaveLength(1));
      await screen.findByText('Task created in Jira!');
      act(() => deliver({ title: 'Second' }));
      await waitFor(() => expect(creates()).toHaveLength(2));
      expect(creates().map((request) => JSON.parse(request.body).title)).toEqual(['First', 'Second']);
    });
  });

  it('lets nothing escape as an unhandled rejection when the notification fails', async () => {
    store.shell.handle('plugin:notification|notify', () => Promise.reject(new Error('no daemon')));
    const user = userEvent.setup();
    answerCreate({ status: 201, json: { success: true } });
    renderFlow({ initialParse: { title: 'Fix login' } });
    await user.click(await screen.findByRole('button', { name: 'Create in Jira' }));
    await screen.findByText('Task created in Jira!');
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith('[VoiceToTaskFlow] Native notification failed:', expect.any(Error)),
    );
  });
});
