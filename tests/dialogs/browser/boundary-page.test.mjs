// Opens a boundary page written by the application in headless Chromium and checks what a
// person would see. Nothing leaves the machine: the two Leaflet files the page asks the CDN for
// are answered from the npm package leaflet@1.9.4, tiles with a blank image, and any other
// request fails the test.
//
// usage: node boundary-page.test.mjs WRITER [SCREENSHOT.png]
//   WRITER      the program that writes the page into a folder and prints its file:// address
//   SCREENSHOT  where to save a picture of the page (optional)

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const leafletDist = join(here, 'node_modules', 'leaflet', 'dist');
const [writer, screenshot] = process.argv.slice(2);
if (!writer) {
    console.error('usage: node boundary-page.test.mjs WRITER [SCREENSHOT.png]');
    process.exit(2);
}

const cssUrl = 'https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.css';
const jsUrl = 'https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.js';
const tilePattern = /^https:\/\/tile\.openstreetmap\.org\/\d+\/\d+\/\d+\.png$/;
// A fully transparent 1 × 1 PNG.
const blankTile = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR4nGNgAAIAAAUAAXpeqz8AAAAASUVORK5CYII=',
    'base64');

// What the writer's fixture district must look like.
const expectedTitle = 'Пруд "Чистый" & <Б> \'В\'';
const expectedMapsLink = 'https://www.google.com/maps/search/?api=1&query=' +
    '%D0%9F%D1%80%D1%83%D0%B4%20%22%D0%A7%D0%B8%D1%81%D1%82%D1%8B%D0%B9%22%20%26%20%3C%D0%91%3E' +
    '%20%27%D0%92%27,%20%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0';
const expectedBounds = { west: 37.55, south: 55.74, east: 37.64, north: 55.78 };

const work = mkdtempSync(join(tmpdir(), 'quorvale-browser-'));
let context;
try {
    // A folder name with a space, Cyrillic and a "#": the file address must still reach the file.
    const pages = join(work, 'страницы #1');
    mkdirSync(pages);
    const pageUrl = execFileSync(writer, [pages], { encoding: 'utf8' }).trim();
    assert.match(pageUrl, /^file:\/\/\/.*\/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D1%8B%20%231\/Quorvale-[0-9A-Za-z]{8}\.[0-9A-Za-z]{3}\.html$/);

    context = await chromium.launchPersistentContext(join(work, 'profile'), {
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
        viewport: { width: 1000, height: 640 },
    });

    // Every request of the page is answered here; whatever is not expected is recorded and fails.
    const unexpected = [];
    let leafletJsBody = readFileSync(join(leafletDist, 'leaflet.js'));
    await context.route('**/*', async (route) => {
        const url = route.request().url();
        // The page asks in CORS mode (crossorigin), as the integrity check requires.
        const cors = { 'Access-Control-Allow-Origin': '*' };
        if (url === cssUrl)
            await route.fulfill({ status: 200, contentType: 'text/css', headers: cors,
                                  body: readFileSync(join(leafletDist, 'leaflet.css')) });
        else if (url === jsUrl && leafletJsBody === null)
            await route.abort('internetdisconnected');
        else if (url === jsUrl)
            await route.fulfill({ status: 200, contentType: 'application/javascript',
                                  headers: cors, body: leafletJsBody });
        else if (tilePattern.test(url))
            await route.fulfill({ status: 200, contentType: 'image/png', headers: cors,
                                  body: blankTile });
        else if (url.startsWith('file://'))
            await route.continue();
        else {
            unexpected.push(url);
            await route.abort();
        }
    });

    const page = context.pages()[0] ?? await context.newPage();
    const consoleErrors = [];
    page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(String(error)));

    await page.goto(pageUrl, { waitUntil: 'load' });
    await page.waitForSelector('#map.leaflet-container path.leaflet-interactive', { timeout: 10000 });

    // The scripts ran (the integrity check passed) and the stylesheet applies.
    assert.equal(await page.evaluate(() => window.L && window.L.version), '1.9.4');
    assert.equal(await page.evaluate(
        () => getComputedStyle(document.querySelector('.leaflet-pane')).position), 'absolute');

    assert.equal(await page.title(), 'Границы территории');
    assert.equal(await page.textContent('header strong'), expectedTitle);
    const link = page.locator('header a');
    assert.equal(await link.textContent(), 'Открыть в Google Maps');
    assert.equal(await link.getAttribute('href'), expectedMapsLink);
    assert.equal(await link.getAttribute('target'), null);

    // The boundary is one path: two polygons and a hole in a single outline.
    const paths = await page.$$eval('.leaflet-overlay-pane path', (elements) => elements.map(
        (element) => ({ stroke: element.getAttribute('stroke'),
                        width: element.getAttribute('stroke-width'),
                        fillOpacity: element.getAttribute('fill-opacity'),
                        subpaths: (element.getAttribute('d').match(/M/g) || []).length })));
    assert.deepEqual(paths, [{ stroke: '#075bc7', width: '3', fillOpacity: '0.16', subpaths: 3 }]);

    // The drawn boundary has the territory's box, and the view shows all of it inside the padding.
    const geometry = await page.evaluate(() => {
        const bounds = boundary.getBounds();
        const view = map.getBounds();
        const mapBox = document.getElementById('map').getBoundingClientRect();
        const pathBox = document.querySelector('.leaflet-overlay-pane path').getBoundingClientRect();
        return { west: bounds.getWest(), south: bounds.getSouth(), east: bounds.getEast(),
                 north: bounds.getNorth(), inView: view.contains(bounds), zoom: map.getZoom(),
                 map: { left: mapBox.left, top: mapBox.top, right: mapBox.right, bottom: mapBox.bottom },
                 path: { left: pathBox.left, top: pathBox.top, right: pathBox.right, bottom: pathBox.bottom } };
    });
    for (const side of ['west', 'south', 'east', 'north'])
        assert.ok(Math.abs(geometry[side] - expectedBounds[side]) < 1e-9, `${side}: ${geometry[side]}`);
    assert.ok(geometry.inView, 'the boundary lies outside the view');
    assert.ok(geometry.zoom <= 18 && geometry.zoom >= 10, `zoom ${geometry.zoom}`);
    // 24 pixels of padding, less the half of the 3-pixel outline that lies outside the shape.
    assert.ok(geometry.path.left >= geometry.map.left + 20 && geometry.path.right <= geometry.map.right - 20 &&
              geometry.path.top >= geometry.map.top + 20 && geometry.path.bottom <= geometry.map.bottom - 20,
              `path ${JSON.stringify(geometry.path)} not inside map ${JSON.stringify(geometry.map)}`);

    assert.deepEqual(pageErrors, []);
    assert.deepEqual(consoleErrors, []);
    assert.deepEqual(unexpected, []);
    if (screenshot)
        await page.screenshot({ path: screenshot });

    // The same page with a script that differs from the published one by a single comment: the
    // browser must refuse to run it.
    leafletJsBody = Buffer.concat([leafletJsBody, Buffer.from('\n/* altered */\n')]);
    await page.reload({ waitUntil: 'load' });
    await page.waitForTimeout(500);
    assert.equal(await page.evaluate(() => typeof window.L), 'undefined');
    assert.ok(consoleErrors.some((text) => /integrity/i.test(text)),
              `no integrity error among ${JSON.stringify(consoleErrors)}`);
    // Instead of a blank map, the page says in Russian why there is none.
    const noMap = /^Карта не загрузилась: нет библиотеки карт Leaflet\. Проверьте подключение к интернету/;
    assert.match(await page.textContent('#map'), noMap);
    assert.deepEqual(unexpected, []);

    // The same without a network: the script's request fails.
    leafletJsBody = null;
    await page.reload({ waitUntil: 'load' });
    await page.waitForTimeout(500);
    assert.equal(await page.evaluate(() => typeof window.L), 'undefined');
    assert.match(await page.textContent('#map'), noMap);

    console.log('boundary page: all checks passed');
} finally {
    if (context)
        await context.close();
    rmSync(work, { recursive: true, force: true });
}
