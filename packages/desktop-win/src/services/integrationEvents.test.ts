import { afterEach, describe, expect, it } from 'vitest';
import {
  activeIntegrationEventStream,
  startIntegrationEventStream,
  stopIntegrationEventStream,
} from './integrationEvents';

describe('integration event stream lifetime', () => {
  afterEach(() => stopIntegrationEventStream());

  it('runs from start to stop, one stream at a time', () => {
    expect(activeIntegrationEventStream()).toBeNull();
    startIntegrationEventStream('https://api.example.com');
    startIntegrationEventStream('https://api.example.com');
    expect(activeIntegrationEventStream()).toBe('https://api.example.com');

    startIntegrationEventStream('https://other.example.com');
    expect(activeIntegrationEventStream()).toBe('https://other.example.com');

    stopIntegrationEventStream();
    stopIntegrationEventStream();
    expect(activeIntegrationEventStream()).toBeNull();
  });
});
