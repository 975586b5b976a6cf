import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatElapsed } from './elapsedTime';
import { MiniHUD, SUCCESS_DISPLAY_MS, haloStyle, type MiniHUDProps } from './MiniHUD';

function props(changes: Partial<MiniHUDProps> = {}): MiniHUDProps {
  return {
    isRecording: false,
    isProcessing: false,
    recordingElapsed: 0,
    audioLevel: 0,
    onStartRecording: vi.fn(),
    onStopRecording: vi.fn(),
    onExpand: vi.fn(),
    disabled: false,
    selectedIntegrationIcon: '/integrations/asana.svg',
    selectedIntegrationName: 'Asana',
    selectedProjectName: 'Launch',
    pendingReview: false,
    taskSuccess: false,
    onTaskSuccessClick: vi.fn(),
    onClearSuccess: vi.fn(),
    ...changes,
  };
}

const successShown = () => screen.queryByText('Task Created') !== null;
const badge = () => screen.queryByRole('button', { name: /Asana - Launch|Select integration and destination/ });
const advance = (ms: number) => {
  act(() => void vi.advanceTimersByTime(ms));
};

describe('formatElapsed', () => {
  it.each([
    [0, '0:00'],
    [9, '0:09'],
    [59, '0:59'],
    [60, '1:00'],
    [75, '1:15'],
    [600, '10:00'],
    [3599, '59:59'],
    [3600, '60:00'],
    [-3, '0:00'],
    [Number.NaN, '0:00'],
  ])('shows %d s as %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});

describe('MiniHUD', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  describe('the success display', () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });

    it('shows a task created before the HUD appeared for 5000 ms, then the orb, and lowers the flag', () => {
      const hud = props({ taskSuccess: true });
      render(<MiniHUD {...hud} />);
      expect(successShown()).toBe(true);
      expect(badge()).toBeNull();

      advance(SUCCESS_DISPLAY_MS - 1);
      expect(successShown()).toBe(true);
      expect(hud.onClearSuccess).not.toHaveBeenCalled();

      advance(1);
      expect(successShown()).toBe(false);
      expect(screen.getByRole('button', { name: 'Start recording' })).toBeInTheDocument();
      expect(badge()).toBeInTheDocument();
      expect(hud.onClearSuccess).toHaveBeenCalledTimes(1);
    });

    it('counts from the start of the display whatever redraws the HUD meanwhile', () => {
      const hud = props({ taskSuccess: true });
      const { rerender } = render(<MiniHUD {...hud} />);

      for (const [step, changes] of [
        [1000, { audioLevel: 0.4 }],
        [1000, { audioLevel: 0.7, recordingElapsed: 3 }],
        [1000, { selectedProjectName: 'Roadmap', onClearSuccess: hud.onClearSuccess }],
        [1000, { pendingReview: true }],
      ] as const) {
        advance(step);
        rerender(<MiniHUD {...hud} {...changes} />);
      }
      advance(999);
      expect(hud.onClearSuccess).not.toHaveBeenCalled();
      advance(1);
      expect(hud.onClearSuccess).toHaveBeenCalledTimes(1);
    });

    it('starts the display when the flag rises while the HUD shows', () => {
      const hud = props();
      const { rerender } = render(<MiniHUD {...hud} />);
      advance(3000);
      expect(successShown()).toBe(false);

      rerender(<MiniHUD {...hud} taskSuccess />);
      expect(successShown()).toBe(true);
      advance(SUCCESS_DISPLAY_MS - 1);
      expect(successShown()).toBe(true);
      advance(1);
      expect(hud.onClearSuccess).toHaveBeenCalledTimes(1);
    });

    it('leaves the flag up when the HUD goes 2 s into the display, and shows a full 5000 ms at the next entry', () => {
      const hud = props({ taskSuccess: true });
      const first = render(<MiniHUD {...hud} />);
      advance(2000);
      first.unmount();
      advance(10_000);
      expect(hud.onClearSuccess).not.toHaveBeenCalled();

      render(<MiniHUD {...hud} />);
      expect(successShown()).toBe(true);
      advance(SUCCESS_DISPLAY_MS - 1);
      expect(successShown()).toBe(true);
      advance(1);
      expect(successShown()).toBe(false);
      expect(hud.onClearSuccess).toHaveBeenCalledTimes(1);
    });

    it('gives way to a recording started meanwhile, keeps the badge hidden, and runs out underneath', () => {
      const hud = props({ taskSuccess: true });
      const { rerender } = render(<MiniHUD {...hud} />);
      advance(1000);

      rerender(<MiniHUD {...hud} isRecording recordingElapsed={1} />);
      expect(successShown()).toBe(false);
      expect(screen.getByRole('button', { name: 'Stop recording' })).toBeInTheDocument();
      expect(badge()).toBeNull();

      advance(SUCCESS_DISPLAY_MS - 1000);
      expect(hud.onClearSuccess).toHaveBeenCalledTimes(1);
      rerender(<MiniHUD {...hud} taskSuccess={false} isRecording recordingElapsed={5} />);
      expect(badge()).toBeInTheDocument();

      rerender(<MiniHUD {...hud} taskSuccess={false} />);
      expect(successShown()).toBe(false);
    });

    it('goes back to the full layout when the success is clicked', () => {
      const hud = props({ taskSuccess: true });
      render(<MiniHUD {...hud} />);

      fireEvent.click(screen.getByRole('button', { name: /Task Created/ }));

      expect(hud.onTaskSuccessClick).toHaveBeenCalledTimes(1);
      expect(screen.getByText('Tap to view')).toBeInTheDocument();
    });
  });

  it.each([
    { changes: { taskSuccess: true, pendingReview: true }, shows: 'Task Created' },
    { changes: { taskSuccess: true, pendingReview: true, isProcessing: true }, shows: 'Processing...' },
    { changes: { pendingReview: true }, shows: 'Review Task' },
    { changes: { pendingReview: true, isProcessing: true }, shows: 'Processing...' },
    { changes: { isProcessing: true, isRecording: true }, shows: 'Processing...' },
    { changes: { taskSuccess: true, isRecording: true }, shows: 'Stop recording' },
    { changes: { pendingReview: true, isRecording: true }, shows: 'Stop recording' },
    { changes: {}, shows: 'Start recording' },
  ])('draws one centre at a time, by priority: $shows for $changes', ({ changes, shows }) => {
    render(<MiniHUD {...props(changes)} />);
    const centres = ['Task Created', 'Review Task', 'Processing...', 'Stop recording', 'Start recording'].filter(
      (text) => screen.queryByText(text) ?? screen.queryByRole('button', { name: text }),
    );
    expect(centres).toEqual([shows]);
  });

  it('sends the review back to the full layout and does not let "Processing..." be clicked', () => {
    const hud = props({ pendingReview: true });
    const { rerender } = render(<MiniHUD {...hud} />);
    fireEvent.click(screen.getByRole('button', { name: /Review Task/ }));
    expect(hud.onExpand).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Tap to confirm')).toBeInTheDocument();

    rerender(<MiniHUD {...hud} isProcessing />);
    expect(screen.getByRole('status')).toHaveTextContent('Processing...');
    expect(screen.queryByRole('button', { name: /Processing/ })).toBeNull();
  });

  it.each([
    { disabled: false, isRecording: false, name: 'Start recording', title: 'Start recording', enabled: true },
    {
      disabled: true,
      isRecording: false,
      name: 'Recording disabled. Pick an integration and destination first.',
      title: 'Recording disabled. Pick an integration and destination first.',
      enabled: false,
    },
    { disabled: false, isRecording: true, name: 'Stop recording', title: null, enabled: true },
    { disabled: true, isRecording: true, name: 'Stop recording', title: null, enabled: true },
  ])(
    'orb with disabled=$disabled, recording=$isRecording: "$name"',
    ({ disabled, isRecording, name, title, enabled }) => {
      const hud = props({ disabled, isRecording, recordingElapsed: 75 });
      render(<MiniHUD {...hud} />);
      const orb = screen.getByRole('button', { name });

      // No native tooltip: the page draws its own, and none while recording.
      expect(orb.hasAttribute('title')).toBe(false);
      expect(screen.queryByRole('tooltip', { hidden: true })?.textContent ?? null).toBe(title);
      expect(orb.hasAttribute('disabled')).toBe(!enabled);
      fireEvent.click(orb);

      expect(hud.onStartRecording).toHaveBeenCalledTimes(enabled && !isRecording ? 1 : 0);
      expect(hud.onStopRecording).toHaveBeenCalledTimes(isRecording ? 1 : 0);
      if (isRecording) expect(orb).toHaveTextContent('1:15');
      else expect(orb.querySelector('img')).toMatchObject({ alt: '', draggable: false });
    },
  );

  it.each([
    {
      given: { selectedIntegrationName: 'Asana', selectedProjectName: 'Launch' },
      name: 'Asana - Launch',
      title: 'Asana → Launch',
      text: 'Launch',
    },
    {
      given: { selectedIntegrationName: 'Asana', selectedProjectName: undefined },
      name: 'Select integration and destination',
      title: 'Click to select destination',
      text: 'No project',
    },
    {
      given: { selectedIntegrationName: undefined, selectedIntegrationIcon: undefined, selectedProjectName: undefined },
      name: 'Select integration and destination',
      title: 'Click to select destination',
      text: 'No project',
    },
  ])('labels the destination badge "$name"', ({ given, name, title, text }) => {
    const hud = props(given);
    render(<MiniHUD {...hud} />);
    const chip = screen.getByRole('button', { name });

    expect(chip).toHaveAttribute('title', title);
    expect(chip).toHaveTextContent(text);
    fireEvent.click(chip);
    expect(hud.onExpand).toHaveBeenCalledTimes(1);
  });

  it('draws the layers icon in place of a tool icon that is missing or fails to load', () => {
    const hud = props({ selectedProjectName: undefined });
    const { rerender } = render(<MiniHUD {...hud} />);
    const chip = () => screen.getByRole('button', { name: 'Select integration and destination' });
    const icon = chip().querySelector('img')!;
    expect(icon).toHaveAttribute('src', '/integrations/asana.svg');

    fireEvent.error(icon);
    expect(chip().querySelector('img')).toBeNull();
    expect(chip().querySelector('svg.lucide-layers')).not.toBeNull();

    // A different tool gets its own chance to load.
    rerender(<MiniHUD {...hud} selectedIntegrationIcon="/integrations/todoist.svg" />);
    expect(chip().querySelector('img')).toHaveAttribute('src', '/integrations/todoist.svg');

    rerender(<MiniHUD {...hud} selectedIntegrationIcon={undefined} />);
    expect(chip().querySelector('svg.lucide-layers')).not.toBeNull();
  });

  it('expands from the corner control', () => {
    const hud = props();
    render(<MiniHUD {...hud} />);
    const control = screen.getByRole('button', { name: 'Expand to full app' });
    expect(control).toHaveAttribute('title', 'Expand to full app');
    fireEvent.click(control);
    expect(hud.onExpand).toHaveBeenCalledTimes(1);
  });

  it('is moved by dragging anywhere on it, while its buttons keep the mouse', () => {
    const { container } = render(<MiniHUD {...props({ isRecording: true })} />);
    const hud = container.firstElementChild!;
    expect(hud).toHaveAttribute('data-drag-region');
    // The shell's drag script never starts a drag from a button; none of them opts back in.
    expect(hud.querySelectorAll('button[data-drag-region]')).toHaveLength(0);
  });
});

describe('haloStyle', () => {
  it.each([
    {
      level: 0,
      background: 'radial-gradient(rgba(168,85,247,0.3) 0%, rgba(124,58,237,0.15) 50%, transparent 70%)',
      transform: 'scale(1)',
    },
    {
      level: 1,
      background: 'radial-gradient(rgba(168,85,247,0.8) 0%, rgba(124,58,237,0.4) 50%, transparent 70%)',
      transform: 'scale(1.15)',
    },
    {
      level: 7,
      background: 'radial-gradient(rgba(168,85,247,0.8) 0%, rgba(124,58,237,0.4) 50%, transparent 70%)',
      transform: 'scale(1.15)',
    },
  ])('follows a level of $level while recording', ({ level, background, transform }) => {
    expect(haloStyle('recording', level, false)).toEqual({ background, transform, filter: 'blur(15px)' });
  });

  it('stays still when not recording, blurred more while a success shows', () => {
    expect(haloStyle('idle', 0.9, false)).toMatchObject({ transform: 'scale(1)', filter: 'blur(10px)' });
    expect(haloStyle('success', 0.9, true)).toMatchObject({ transform: 'scale(1)', filter: 'blur(15px)' });
  });
});
