// A microphone someone speaks into, for the program's real capture path: a private PulseAudio server
// whose default source carries a sentence spoken at test time (espeak-ng, resampled by sox), played
// over and over. WebKitGTK finds the source through GStreamer's PulseAudio device provider
// (gstreamer1.0-pulseaudio) and leaves monitor sources out, so the microphone is a remap of the
// monitor of a null sink the sentence is played into. The program's own sound goes to another null
// sink, so nothing it plays comes back through the microphone.

import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { waitFor } from './webdriver.mjs';

/** How the microphone is listed to the page (its PulseAudio description). */
export const MICROPHONE_LABEL = 'Quorvane-test-microphone';

/** Ends `child` and waits for it, unless it has ended already. */
async function end(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

/**
 * Starts the server in `folder` and the voice saying `sentence`. `env` points a program at the
 * server; `recordingClients()` names the clients recording from the microphone now; `stop()` ends
 * the voice and the server.
 */
export async function startSpeakingMicrophone(folder, sentence) {
  const runtime = join(folder, 'pulse');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const socket = join(runtime, 'native');
  const server = `unix:${socket}`;

  const spoken = join(folder, 'spoken.wav');
  const voice = join(folder, 'voice.wav');
  execFileSync('espeak-ng', ['-w', spoken, sentence]);
  // The recorder's own rate and one channel, with a short pause between repetitions.
  execFileSync('sox', [spoken, '-r', '48000', '-c', '1', '-b', '16', voice, 'pad', '0.2', '0.2']);

  const script = join(folder, 'server.pa');
  writeFileSync(
    script,
    [
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      'load-module module-null-sink sink_name=speakers',
      'load-module module-null-sink sink_name=voice',
      'load-module module-remap-source master=voice.monitor source_name=microphone ' +
        `source_properties=device.description=${MICROPHONE_LABEL}`,
      'set-default-sink speakers',
      'set-default-source microphone',
      '',
    ].join('\n'),
  );
  const environment = {
    ...process.env,
    HOME: folder,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: join(folder, 'config'),
    // No session bus to register on: the server runs for this test only.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(folder, 'no-session-bus')}`,
    PULSE_SERVER: server,
  };
  let log = '';
  let trouble = null;
  const daemon = spawn(
    'pulseaudio',
    ['--daemonize=no', '-n', '--exit-idle-time=-1', '--use-pid-file=no', '--log-target=stderr', '-F', script],
    { env: environment, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  daemon.stderr.on('data', (chunk) => (log += chunk));
  daemon.once('error', (error) => (trouble = error.message));
  daemon.once('exit', (code, signal) => (trouble = `pulseaudio ended (${signal ?? code})`));

  const pactl = (...args) =>
    execFileSync('pactl', [`--server=${server}`, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const json = (...args) => JSON.parse(pactl('--format=json', ...args));

  let player;
  let stopping = false;
  const speak = () => {
    player = spawn('paplay', [`--server=${server}`, '--device=voice', voice], { stdio: 'ignore' });
    player.once('exit', () => {
      if (!stopping) speak();
    });
  };
  const stop = async () => {
    stopping = true;
    await end(player);
    await end(daemon);
  };

  try {
    await waitFor(
      () => {
        if (trouble) throw new Error(`${trouble}\n${log}`);
        try {
          return json('list', 'short', 'sources').some((source) => source.name === 'microphone');
        } catch {
          return false;
        }
      },
      { what: 'the PulseAudio server' },
    );
    speak();
    await waitFor(() => json('list', 'sink-inputs').length > 0, { what: 'the voice to play' });
  } catch (error) {
    await stop();
    throw error;
  }

  const recordingClients = () => {
    const microphone = json('list', 'short', 'sources').find((source) => source.name === 'microphone');
    return json('list', 'source-outputs')
      .filter((output) => output.source === microphone?.index)
      .map((output) => output.properties['application.name'] ?? output.properties['media.name'] ?? 'unnamed');
  };
  return { env: { PULSE_SERVER: server }, recordingClients, stop };
}
