// The replay page: draws the run orbhost recorded (window.orbhostReplayData) with three.js.
//
// Frames: the host's horizon frame is east, up, north; the scene's is x east, y up, z south (three.js
// is right-handed). A vessel-frame point p is drawn at S M p with M the vessel-to-horizon rotation
// and S = diag(1, 1, -1): the rocket is built from mirrored vessel coordinates (x, y, -z), so the
// rotation applied to it, S M S, is a proper one and can be interpolated as a quaternion.
(function () {
  "use strict";
  const D = window.orbhostReplayData;
  const S = D.samples;  // [t, east, north, up, heading, pitch, bank, vspeed, hspeed, main, engines, propellant, phase, [thr %], [anim]]
  const G = D.geometry;
  const RAD = Math.PI / 180;
  const t0 = S[0][0], t1 = S[S.length - 1][0];

  // --- vessel-frame arithmetic (the host's conventions) ---
  const mirror = (v) => new THREE.Vector3(v[0], v[1], -v[2]);
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
  const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const scale = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const norm = (a) => { const l = Math.hypot(a[0], a[1], a[2]); return l > 1e-12 ? scale(a, 1 / l) : [0, 0, 1]; };
  // Turns v about the unit axis by angle (rad) (Rodrigues).
  function turn(v, axis, angle) {
    const c = Math.cos(angle), s = Math.sin(angle);
    return add(add(scale(v, c), scale(cross(axis, v), s)), scale(axis, dot(axis, v) * (1 - c)));
  }
  // Vessel-to-horizon rotation from heading, pitch, bank (deg), as the host builds it; columns x, y, z.
  function attitude(h, p, b) {
    h *= RAD; p *= RAD; b *= RAD;
    const ch = Math.cos(h), sh = Math.sin(h), cp = Math.cos(p), sp = Math.sin(p);
    const z = [cp * sh, sp, cp * ch];
    const y0 = [-sp * sh, cp, -sp * ch];
    const x0 = cross(y0, z);
    const cb = Math.cos(b), sb = Math.sin(b);
    return [add(scale(x0, cb), scale(y0, -sb)), add(scale(y0, cb), scale(x0, sb)), z];
  }
  // The scene rotation S M S as a quaternion.
  function sceneQuaternion(h, p, b) {
    const [x, y, z] = attitude(h, p, b);
    const m = new THREE.Matrix4();
    m.set(x[0], y[0], -z[0], 0, x[1], y[1], -z[1], 0, -x[2], -y[2], z[2], 0, 0, 0, 0, 1);
    return new THREE.Quaternion().setFromRotationMatrix(m);
  }
  const scenePos = (e, n, u) => new THREE.Vector3(e, u, -n);

  // --- scene ---
  const view = document.getElementById("view");
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  view.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  // Day, dusk or night from the Sun's height where the flight ended.
  const sunUp = D.sun_elevation_deg === undefined ? 45 : D.sun_elevation_deg;
  const day = Math.min(1, Math.max(0, (sunUp + 6) / 12));
  const sky = new THREE.Color(0x0b1020).lerp(new THREE.Color(0x6f93c4), day);
  scene.background = sky;
  scene.fog = new THREE.Fog(sky, 4000, 30000);
  const camera = new THREE.PerspectiveCamera(50, 1, 0.5, 60000);
  scene.add(new THREE.HemisphereLight(0xdfe8ff, 0x404830, 0.35 + 0.4 * day));
  const sun = new THREE.DirectionalLight(0xffffff, 0.25 + 0.55 * day);
  sun.position.set(3000, 6000, 2000);
  scene.add(sun);

  // Ground with a grid (10 km, lines every 100 m, and a finer one near the origin).
  const ground = new THREE.Mesh(new THREE.PlaneBufferGeometry(60000, 60000),
                                new THREE.MeshLambertMaterial({ color: 0x3d4a33 }));
  ground.rotation.x = -Math.PI / 2;
  scene.add(ground);
  const grid = new THREE.GridHelper(10000, 100, 0x2a3324, 0x55634a);
  grid.position.y = 0.05;
  scene.add(grid);
  const fine = new THREE.GridHelper(400, 40, 0x55634a, 0x4b5841);
  fine.position.y = 0.08;
  scene.add(fine);

  // Trajectory.
  const path = new THREE.BufferGeometry().setFromPoints(S.map((s) => scenePos(s[1], s[2], s[3])));
  scene.add(new THREE.Line(path, new THREE.LineBasicMaterial({ color: 0xffd166 })));

  // Other vessels: a block spanning their own points, their beacons and spotlights.
  const otherLights = [];
  D.others.forEach((o) => {
    const g = new THREE.Group();
    const lo = o.box[0], hi = o.box[1];
    const size = [Math.max(1, hi[0] - lo[0]), Math.max(1, hi[1] - lo[1]), Math.max(1, hi[2] - lo[2])];
    const block = new THREE.Mesh(new THREE.BoxBufferGeometry(size[0], size[1], size[2]),
                                 new THREE.MeshLambertMaterial({ color: o.class === "velk_pad" ? 0x6b4f3a : 0x56585c }));
    block.position.copy(mirror([(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2]));
    g.add(block);
    const lamps = [];
    o.beacons.forEach((b) => {
      const m = new THREE.Mesh(new THREE.SphereBufferGeometry(Math.max(0.3, b.size), 10, 8),
                               new THREE.MeshBasicMaterial({ color: new THREE.Color(b.col[0], b.col[1], b.col[2]) }));
      m.position.copy(mirror(b.pos));
      g.add(m);
      lamps.push({ mesh: m, beacon: b });
    });
    o.spots.forEach((sp) => {
      const len = Math.min(60, sp.range || 30);
      const cone = new THREE.Mesh(new THREE.ConeBufferGeometry(len * 0.35, len, 16, 1, true),
                                  new THREE.MeshBasicMaterial({ color: 0xfff2c0, transparent: true, opacity: 0.12,
                                                                side: THREE.DoubleSide, depthWrite: false }));
      // The cone's apex at the lamp, opening along its direction.
      const dir = mirror(sp.dir).normalize();
      cone.quaternion.setFromUnitVectors(new THREE.Vector3(0, -1, 0), dir);
      cone.position.copy(mirror(sp.pos)).addScaledVector(dir, len / 2);
      g.add(cone);
      // And the light it throws.
      const light = new THREE.SpotLight(0xfff2c0, 2.0, Math.max(50, sp.range || 100), 0.6, 0.4, 1);
      light.position.copy(mirror(sp.pos));
      light.target.position.copy(mirror(add(sp.pos, scale(norm(sp.dir), 10))));
      g.add(light, light.target);
      lamps.push({ mesh: cone, spot: sp, light });
      // Its mast, from the vessel's base up to the lamp.
      const top = mirror(sp.pos), foot = mirror([sp.pos[0], lo[1], sp.pos[2]]);
      const mast = new THREE.Mesh(new THREE.CylinderBufferGeometry(0.25, 0.25, Math.max(0.1, top.distanceTo(foot)), 6),
                                  new THREE.MeshLambertMaterial({ color: 0x44474c }));
      mast.position.copy(top).add(foot).multiplyScalar(0.5);
      mast.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), top.clone().sub(foot).normalize());
      g.add(mast);
    });
    g.quaternion.copy(sceneQuaternion(o.hpb[0], o.hpb[1], o.hpb[2]));
    g.position.copy(scenePos(o.pos[0], o.pos[1], o.pos[2]));
    scene.add(g);
    otherLights.push(lamps);
  });

  // The rocket from its geometry.
  const rocket = new THREE.Group();
  const steel = new THREE.MeshLambertMaterial({ color: 0xd9dde3, side: THREE.DoubleSide });
  const dark = new THREE.MeshLambertMaterial({ color: 0x30343a, side: THREE.DoubleSide });
  const R = G.radius_m, noseLen = Math.min(2.2 * R, (G.zmax_m - G.zmin_m) / 3);
  const bodyLen = G.zmax_m - noseLen - G.zmin_m;
  const body = new THREE.Mesh(new THREE.CylinderBufferGeometry(R, R, bodyLen, 32), steel);
  body.geometry.rotateX(-Math.PI / 2);  // the cylinder's +y along the mirrored +z axis
  body.position.copy(mirror([0, 0, G.zmin_m + bodyLen / 2]));
  rocket.add(body);
  const nose = new THREE.Mesh(new THREE.ConeBufferGeometry(R, noseLen, 32), steel);
  nose.geometry.rotateX(-Math.PI / 2);
  nose.position.copy(mirror([0, 0, G.zmax_m - noseLen / 2]));
  rocket.add(nose);
  // Flaps: plates on their hinge lines, reaching out from the body, turned by their animation.
  const bodyLength = G.zmax_m - G.zmin_m;
  const flaps = G.flaps.map((f) => {
    const axis = norm(f.axis);
    const out = norm(sub(f.ref, scale(axis, dot(f.ref, axis))));
    const half = 0.09 * bodyLength, reach = 0.7 * R;
    const corners = [add(f.ref, scale(axis, -half)), add(f.ref, scale(axis, half))];
    const geo = new THREE.BufferGeometry();
    geo.setAttribute("position", new THREE.BufferAttribute(new Float32Array(18), 3));
    const mesh = new THREE.Mesh(geo, dark);
    rocket.add(mesh);
    return { f, axis, out, reach, corners, geo };
  });
  function placeFlaps(anim) {
    flaps.forEach(({ f, axis, out, reach, corners, geo }) => {
      const s = Math.min(1, Math.max(0, ((anim[f.anim] || 0) - f.s0) / ((f.s1 - f.s0) || 1)));
      const o = scale(turn(out, axis, f.angle_rad * s), reach);
      const q = [corners[0], corners[1], add(corners[1], o), corners[0], add(corners[1], o), add(corners[0], o)];
      const a = geo.attributes.position.array;
      q.forEach((p, i) => { a[3 * i] = p[0]; a[3 * i + 1] = p[1]; a[3 * i + 2] = -p[2]; });
      geo.attributes.position.needsUpdate = true;
      geo.computeVertexNormals();
      geo.computeBoundingSphere();
    });
  }
  // Legs: struts folded up along the body, swung out by their fold, the lower part sliding out.
  // Their length: the deployed feet reach the lowest touchdown point of the deployed legs (when the
  // run ended with them deployed), otherwise a share of the body.
  let legLen = 0.09 * bodyLength;
  if (G.legs.length && G.legs_deployed) {
    const l = G.legs[0], down = turn([0, 0, 1], norm(l.axis), l.angle_rad);
    const reach = (G.touchdown_zmin_m - l.ref[2] - turn(l.shift, norm(l.axis), l.angle_rad)[2]) / down[2];
    if (reach > 0.5 && reach < 0.5 * bodyLength) legLen = reach;
  }
  const legs = G.legs.map((l) => {
    const strut = new THREE.Mesh(new THREE.CylinderBufferGeometry(0.35, 0.35, 1, 8), dark);
    const foot = new THREE.Mesh(new THREE.CylinderBufferGeometry(0.9, 0.9, 0.3, 12), dark);
    rocket.add(strut, foot);
    return { l, axis: norm(l.axis), strut, foot };
  });
  const yAxis = new THREE.Vector3(0, 1, 0);
  function placeLegs(anim) {
    legs.forEach(({ l, axis, strut, foot }) => {
      const st = anim[l.anim] || 0;
      const fold = Math.min(1, Math.max(0, (st - l.s0) / ((l.s1 - l.s0) || 1)));
      const ext = Math.min(1, Math.max(0, (st - l.e0) / ((l.e1 - l.e0) || 1)));
      const dir = turn([0, 0, 1], axis, l.angle_rad * fold);
      let tip = add(add(l.ref, scale(dir, legLen)), turn(scale(l.shift, ext), axis, l.angle_rad * fold));
      // The hinges sit inside the drawn body: the swung-out leg is drawn reaching clear of it.
      const radial = norm([l.ref[0], l.ref[1], 0]);
      tip = add(tip, scale(radial, 0.4 * R * fold));
      const a = mirror(l.ref), b = mirror(tip);
      strut.position.copy(a).add(b).multiplyScalar(0.5);
      strut.scale.set(1, Math.max(0.01, a.distanceTo(b)), 1);
      strut.quaternion.setFromUnitVectors(yAxis, b.clone().sub(a).normalize());
      foot.position.copy(b);
      foot.quaternion.copy(strut.quaternion);
    });
  }
  // Engine flames (cones from the nozzle against the thrust direction) and RCS puffs.
  const flameMat = new THREE.MeshBasicMaterial({ color: 0xffa23a, transparent: true, opacity: 0.85, depthWrite: false });
  const puffMat = new THREE.MeshBasicMaterial({ color: 0xffffff, transparent: true, opacity: 0.7, depthWrite: false });
  const thrusters = G.thrusters.map((th) => {
    const out = mirror(scale(norm(th.dir), -1)).normalize();  // the exhaust leaves against the thrust
    let mesh;
    if (th.main) {
      mesh = new THREE.Mesh(new THREE.ConeBufferGeometry(Math.max(0.5, th.width_m), 1, 16, 1, true), flameMat);
      mesh.geometry.translate(0, -0.5, 0);
      mesh.geometry.rotateX(Math.PI);  // apex at the far end, base at the nozzle
      const bell = new THREE.Mesh(new THREE.CylinderBufferGeometry(0.6, 1.1, 1.6, 16, 1, true), dark);
      bell.quaternion.setFromUnitVectors(yAxis, out.clone().negate());
      bell.position.copy(mirror(th.pos));
      rocket.add(bell);
    } else {
      mesh = new THREE.Mesh(new THREE.SphereBufferGeometry(1, 10, 8), puffMat);
    }
    mesh.quaternion.setFromUnitVectors(yAxis, out);
    mesh.position.copy(mirror(th.pos));
    mesh.visible = false;
    rocket.add(mesh);
    return { th, out, mesh };
  });
  function placeThrusters(pct) {
    thrusters.forEach(({ th, out, mesh }, i) => {
      const level = (pct[i] || 0) / 100;
      mesh.visible = level > 0.005;
      if (!mesh.visible) return;
      if (th.main) {
        const len = Math.max(1, th.length_m) * level;
        mesh.scale.set(0.6 + 0.4 * level, len, 0.6 + 0.4 * level);
      } else {
        const r = 0.5 * Math.max(0.6, th.width_m) * (1 + Math.sqrt(level));
        mesh.scale.set(r, r, r);
        mesh.position.copy(mirror(th.pos)).addScaledVector(out, r);
      }
    });
  }
  scene.add(rocket);

  // --- samples in time ---
  function index(t) {
    let lo = 0, hi = S.length - 1;
    if (t <= S[0][0]) return 0;
    if (t >= S[hi][0]) return hi;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (S[mid][0] <= t) lo = mid; else hi = mid;
    }
    return lo;
  }
  const lerp = (a, b, k) => a + (b - a) * k;
  const lerpAngle = (a, b, k) => a + (((b - a + 540) % 360) - 180) * k;
  // The state at time t: between two samples, linear (angles the short way round).
  function stateAt(t) {
    const i = index(t), a = S[i], b = S[Math.min(i + 1, S.length - 1)];
    const k = b[0] > a[0] ? Math.min(1, Math.max(0, (t - a[0]) / (b[0] - a[0]))) : 0;
    const near = k < 0.5 ? a : b;
    return {
      i, k, a, b,
      t: Math.min(Math.max(t, t0), t1),
      east_m: lerp(a[1], b[1], k), north_m: lerp(a[2], b[2], k), alt_m: lerp(a[3], b[3], k),
      heading_deg: (lerpAngle(a[4], b[4], k) + 360) % 360, pitch_deg: lerp(a[5], b[5], k),
      bank_deg: ((lerpAngle(a[6], b[6], k) + 540) % 360) - 180,
      vspeed_m_s: lerp(a[7], b[7], k), hspeed_m_s: lerp(a[8], b[8], k), main_level: lerp(a[9], b[9], k),
      engines: near[10], propellant_kg: lerp(a[11], b[11], k), phase: D.phases[near[12]],
      thrusters: near[13], anim: a[14].map((x, j) => lerp(x, b[14][j], k)),
    };
  }

  // --- panels ---
  const hudEl = document.getElementById("hud"), figEl = document.getElementById("figtable");
  function hudAt(t) {
    const f = D.hud.frames;
    if (!f.length) return "";
    let lo = 0;
    for (let hi = f.length - 1; lo < hi;) {
      const mid = (lo + hi + 1) >> 1;
      if (f[mid][0] <= t + 1e-6) lo = mid; else hi = mid - 1;
    }
    return f[lo][1];
  }
  let shownHud = null;
  function drawHud(t) {
    const lines = hudAt(t);
    if (lines === shownHud) return;
    shownHud = lines;
    hudEl.textContent = "";
    (lines || []).slice().sort((p, q) => p[1] - q[1] || p[0] - q[0]).forEach((l) => {
      const div = document.createElement("div");
      const c = l[2];  // 0x00BBGGRR
      div.style.color = `rgb(${c & 255},${(c >> 8) & 255},${(c >> 16) & 255})`;
      div.textContent = D.hud.strings[l[3]];
      hudEl.appendChild(div);
    });
  }
  function drawFigures(s) {
    const rows = [["time", s.t.toFixed(1) + " s"], ["phase", s.phase], ["height", s.alt_m.toFixed(1) + " m"],
                  ["vertical speed", s.vspeed_m_s.toFixed(1) + " m/s"],
                  ["horizontal speed", s.hspeed_m_s.toFixed(1) + " m/s"],
                  ["main level", (100 * s.main_level).toFixed(0) + " %"], ["engines", String(s.engines)],
                  ["propellant", s.propellant_kg.toFixed(0) + " kg"],
                  ["tilt", (90 - s.pitch_deg).toFixed(1) + "\u00b0"]];
    figEl.innerHTML = rows.map((r) => `<tr><td>${r[0]}</td><td class="v">${r[1]}</td></tr>`).join("");
  }

  // --- lights of the other vessels ---
  function drawLights(t) {
    const on = D.others.map(() => null);
    D.lights.forEach((c) => { if (c[0] <= t + 1e-6) on[c[1]] = c[2]; });
    otherLights.forEach((lamps, v) => {
      lamps.forEach((lamp, j) => {
        let lit = on[v] ? on[v][j] === 1 : false;
        if (lit && lamp.beacon && lamp.beacon.period > 0) {
          const ph = ((t - lamp.beacon.tofs) % lamp.beacon.period + lamp.beacon.period) % lamp.beacon.period;
          lit = ph < Math.max(0.05, lamp.beacon.duration);
        }
        if (lamp.spot) lamp.mesh.visible = lamp.light.visible = lit;
        else lamp.mesh.scale.setScalar(lit ? 1.6 : 0.5);  // an unlit beacon shows as a small bulb
      });
    });
  }

  // --- cameras ---
  const controls = new THREE.OrbitControls(camera, renderer.domElement);
  controls.enabled = false;
  let camMode = "follow";
  const camSel = document.getElementById("camera");
  // "From the pad": beside the other vessel nearest to where the flight ended (the landing pad).
  const end = S[S.length - 1];
  let padPos = scenePos(end[1], end[2], 0);
  D.others.forEach((o) => {
    const p = scenePos(o.pos[0], o.pos[1], o.pos[2]);
    if (D.others.length === 1 || p.distanceTo(scenePos(end[1], end[2], end[3])) < padPos.distanceTo(scenePos(end[1], end[2], end[3])))
      padPos = p;
  });
  // The follow camera looks at the rocket from the side of its path over the ground (the last
  // sideways direction is kept while it hardly moves across the ground).
  let side = new THREE.Vector3(0.54, 0, 0.84);
  function placeCamera(target, s) {
    if (camMode === "follow") {
      if (s) {
        const a = S[Math.max(0, s.i - 20)], b = S[Math.min(S.length - 1, s.i + 20)];
        const along = new THREE.Vector3(b[1] - a[1], 0, -(b[2] - a[2]));
        if (along.length() > 5) side = new THREE.Vector3(-along.z, 0, along.x).normalize();
      }
      const back = new THREE.Vector3(-side.z, 0, side.x);
      camera.position.copy(target).addScaledVector(side, 120).addScaledVector(back, 30).add(new THREE.Vector3(0, 20, 0));
      camera.lookAt(target);
    } else if (camMode === "pad") {
      camera.position.copy(padPos).add(new THREE.Vector3(-60, 12, 60));
      camera.lookAt(target);
    } else {
      controls.update();
    }
  }
  camSel.addEventListener("change", () => {
    camMode = camSel.value;
    controls.enabled = camMode === "free";
    if (camMode === "free") { controls.target.copy(rocket.position); controls.update(); }
  });

  // --- drawing one moment ---
  let current = null;
  function show(t) {
    const s = stateAt(t);
    current = s;
    rocket.position.copy(scenePos(s.east_m, s.north_m, s.alt_m));
    const qa = sceneQuaternion(s.a[4], s.a[5], s.a[6]), qb = sceneQuaternion(s.b[4], s.b[5], s.b[6]);
    rocket.quaternion.copy(qa).slerp(qb, s.k);
    placeFlaps(s.anim);
    placeLegs(s.anim);
    placeThrusters(s.thrusters);
    drawHud(s.t);
    drawFigures(s);
    drawLights(s.t);
    placeCamera(rocket.position, s);
    renderer.render(scene, camera);
    document.getElementById("time").textContent = `t = ${s.t.toFixed(2)} s / ${t1.toFixed(1)} s`;
    if (!dragging) scrub.value = String(Math.round(1000 * (s.t - t0) / Math.max(1e-9, t1 - t0)));
  }

  // --- timeline ---
  const scrub = document.getElementById("scrub"), playBtn = document.getElementById("play");
  const speedSel = document.getElementById("speed");
  let playing = false, dragging = false, simT = t0, lastFrame = 0;
  const track = document.getElementById("track");
  let lastMarkAt = -100, raise = 0;
  D.marks.forEach((m) => {
    const el = document.createElement("div");
    el.className = "mark";
    // Marks close together stand one above the other.
    const pos = 100 * (m[0] - t0) / Math.max(1e-9, t1 - t0);
    raise = pos - lastMarkAt < 8 ? Math.min(raise + 1, 2) : 0;
    lastMarkAt = pos;
    el.style.bottom = `${18 + 10 * raise}px`;
    const at = 100 * (m[0] - t0) / Math.max(1e-9, t1 - t0);
    if (at > 85) { el.style.right = `${100 - at}%`; el.style.borderLeft = "none"; el.style.borderRight = "2px solid #e3b341"; el.style.paddingRight = "2px"; }
    else el.style.left = `${at}%`;
    el.textContent = m[1];
    el.title = `${m[1]} at ${m[0].toFixed(2)} s`;
    track.appendChild(el);
  });
  playBtn.addEventListener("click", () => {
    playing = !playing;
    if (playing && simT >= t1) simT = t0;
    playBtn.textContent = playing ? "Pause" : "Play";
    lastFrame = performance.now();
    if (playing) requestAnimationFrame(tick);
  });
  scrub.addEventListener("input", () => { dragging = true; simT = t0 + (t1 - t0) * scrub.value / 1000; show(simT); });
  scrub.addEventListener("change", () => { dragging = false; });
  function tick(now) {
    if (!playing) return;
    simT += (now - lastFrame) / 1000 * Number(speedSel.value);
    lastFrame = now;
    if (simT >= t1) { simT = t1; playing = false; playBtn.textContent = "Play"; }
    show(simT);
    if (playing) requestAnimationFrame(tick);
  }
  controls.addEventListener("change", () => { if (camMode === "free") renderer.render(scene, camera); });

  function resize() {
    const w = view.clientWidth || window.innerWidth, h = view.clientHeight || window.innerHeight - 84;
    renderer.setSize(w, h);
    camera.aspect = w / Math.max(1, h);
    camera.updateProjectionMatrix();
    if (current) show(simT);
  }
  window.addEventListener("resize", resize);

  // The page's interface for scripts and tests: the run's length, seek to a time, and the state of
  // the rocket as drawn.
  window.orbhostReplay = {
    duration: t1 - t0,
    start: t0,
    marks: D.marks.map((m) => ({ t: m[0], name: m[1] })),
    seek(t) { simT = Math.min(Math.max(Number(t), t0), t1); show(simT); return this.state(); },
    state() {
      const s = current;
      return { t: s.t, alt_m: rocket.position.y, east_m: rocket.position.x, north_m: -rocket.position.z,
               pitch_deg: s.pitch_deg, bank_deg: s.bank_deg, heading_deg: s.heading_deg,
               main_level: s.main_level, vspeed_m_s: s.vspeed_m_s, hspeed_m_s: s.hspeed_m_s,
               engines: s.engines, propellant_kg: s.propellant_kg, phase: s.phase,
               hud: Array.from(hudEl.children).map((d) => d.textContent) };
    },
    play(speed) { if (speed) speedSel.value = String(speed); if (!playing) playBtn.click(); },
    pause() { if (playing) playBtn.click(); },
    camera(mode) { camSel.value = mode; camSel.dispatchEvent(new Event("change")); show(simT); },
  };
  document.title = `${D.title} - orbhost replay`;
  resize();
  // "#t=SECONDS" opens the page at that moment, "&cam=pad" with that camera.
  const hash = new URLSearchParams(location.hash.slice(1));
  if (hash.get("cam")) { camSel.value = hash.get("cam"); camMode = camSel.value; controls.enabled = camMode === "free"; }
  show(hash.get("t") !== null ? Number(hash.get("t")) : t0);
})();
