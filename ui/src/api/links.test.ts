import { describe, expect, test } from 'vitest';

import { errorText } from './errors';
import { downloadTarget, DOWNLOADS_PAGE, isHttpsUrl } from './links';

describe('addresses from outside', () => {
  test.each([
    ['https://www.twitch.tv/activate', true],
    ['https://example.com/dl?v=0.2.0#x', true],
    ['HTTPS://EXAMPLE.COM/', true],
    ['http://example.com/', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['data:text/html,<b>x</b>', false],
    ['quorvane://app/settings', false],
    ['//example.com/', false],
    ['/downloads', false],
    ['https://', false],
    [' https://example.com/', false],
    ['https://example.com/a b', false],
    ['https://example.com/\n', false],
    ['https://user:pw@example.com/', false],
    ['', false],
    [null, false],
    [42, false],
  ])('%j is openable: %s', (url, ok) => {
    expect(isHttpsUrl(url)).toBe(ok);
  });

  test.each([
    ['https://example.com/get', 'https://example.com/get'],
    ['http://example.com/get', DOWNLOADS_PAGE],
    ['javascript:alert(1)', DOWNLOADS_PAGE],
    ['', DOWNLOADS_PAGE],
  ])('download %j goes to %s', (url, target) => {
    expect(downloadTarget(url)).toBe(target);
  });
});

describe('error texts', () => {
  test.each([
    ['Bot is not connected.', 'Bot is not connected.'],
    [new Error('boom'), 'boom'],
    [{ message: 'x' }, '{"message":"x"}'],
    [null, ''],
    [undefined, ''],
  ])('%j shows as %j', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
