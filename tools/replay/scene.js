// The world as the replay and the cockpit pages draw it (window.OrbhostScene), over the pieces of
// scene_build.js: renderer, sky, lights, ground, the other vessels and the rocket, the cameras
// (follow, pad, free, and the module's own view), the HUD and figures panels.
//
//   const s = OrbhostScene.create(viewElement, data, {hudEl, figEl, renderer, padNear: [e, n, u]});
//   data: title, focus, origin, hud_size, sun_elevation_deg, geometry, phases, others (the replay
//   data without its recorded parts, the cockpit's scene message).
//   s.stateOf(a, b, k)     the state between two sample rows (k in 0..1; b may be a)
//   s.show(state, along)   draws the rocket in that state; along: [east, north] of its course over
//                          the ground (the follow camera looks from its side), optional
//   s.showSample(row)      s.show(s.stateOf(row, row, 0))
//   s.setOthers(rows)      [east, north, up, heading, pitch, bank] of each other vessel
//   s.setLights(on, t)     for each other vessel its lamps on (1) or off, null: all off; t: the time
//                          the beacons blink by
//   s.setHud(lines)        [[x, y, colour 0xBBGGRR, text], ...]
//   s.setPath(rows)        the trajectory line through these sample rows
//   s.setCamera(mode)      "follow", "pad", "free" or "module"; s.cameraMode()
//   s.setModuleView(cam)   {offset, dir, tilt} in the vessel frame: the module's camera
//   s.state()              the rocket as drawn (t, east_m, north_m, alt_m, attitude, figures, hud)
//   s.render(), s.resize(), s.dispose()
(function () {
  "use strict";
  const B = window.OrbhostSceneBuild;
  const { mirror, scenePos, sceneQuaternion } = B;

  const lerp = (a, b, k) => a + (b - a) * k;
  const lerpAngle = (a, b, k) => a + (((b - a + 540) % 360) - 180) * k;

  function create(view, D, opts) {
    opts = opts || {};
    const hudEl = opts.hudEl || document.getElementById("hud");
    const figEl = opts.figEl || document.getElementById("figtable");
    const ownRenderer = !opts.renderer;
    const renderer = opts.renderer || new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    if (ownRenderer) renderer.setPixelRatio(window.devicePixelRatio || 1);
    if (renderer.domElement.parentNode !== view) view.appendChild(renderer.domElement);
    const scene = new THREE.Scene();
    // Day, dusk or night from the Sun's height where the flight is.
    const sunUp = D.sun_elevation_deg === undefined || D.sun_elevation_deg === null ? 45 : D.sun_elevation_deg;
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
    const path = new THREE.Line(new THREE.BufferGeometry(), new THREE.LineBasicMaterial({ color: 0xffd166 }));
    path.frustumCulled = false;
    scene.add(path);
    function setPath(rows) {
      path.geometry.dispose();
      path.geometry = new THREE.BufferGeometry().setFromPoints(rows.map((s) => scenePos(s[1], s[2], s[3])));
    }

    const others = (D.others || []).map((o) => {
      const built = B.buildOther(o);
      scene.add(built.group);
      return built;
    });
    const rocketParts = B.buildRocket(D.geometry);
    const rocket = rocketParts.group;
    scene.add(rocket);

    function setOthers(rows) {
      (rows || []).forEach((r, i) => {
        if (!others[i] || !r) return;
        others[i].group.position.copy(scenePos(r[0], r[1], r[2]));
        others[i].group.quaternion.copy(sceneQuaternion(r[3], r[4], r[5]));
      });
    }

    // --- lights of the other vessels ---
    function setLights(on, t) {
      others.forEach(({ lamps }, v) => {
        const mine = on && on[v];
        lamps.forEach((lamp, j) => {
          let lit = mine ? mine[j] === 1 : false;
          if (lit && lamp.beacon && lamp.beacon.period > 0) {
            const ph = ((t - lamp.beacon.tofs) % lamp.beacon.period + lamp.beacon.period) % lamp.beacon.period;
            lit = ph < Math.max(0.05, lamp.beacon.duration);
          }
          if (lamp.spot) lamp.mesh.visible = lamp.light.visible = lit;
          else lamp.mesh.scale.setScalar(lit ? 1.6 : 0.5);  // an unlit beacon shows as a small bulb
        });
      });
    }

    // --- panels ---
    function setHud(lines) {
      hudEl.textContent = "";
      (lines || []).slice().sort((p, q) => p[1] - q[1] || p[0] - q[0]).forEach((l) => {
        const div = document.createElement("div");
        const c = l[2];  // 0x00BBGGRR
        div.style.color = `rgb(${c & 255},${(c >> 8) & 255},${(c >> 16) & 255})`;
        div.textContent = l[3];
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
      if (D.turbulence) rows.push(["turbulence", D.turbulence]);
      if (s.gust_m_s !== undefined) rows.push(["gust", s.gust_m_s.toFixed(1) + " m/s"]);
      figEl.innerHTML = rows.map((r) => `<tr><td>${r[0]}</td><td class="v">${r[1]}</td></tr>`).join("");
    }

    // The state between two sample rows: linear (angles the short way round), the counts and the
    // phase of the nearer one.
    function stateOf(a, b, k) {
      b = b || a;
      const near = k < 0.5 ? a : b;
      return {
        a, b, k, t: lerp(a[0], b[0], k),
        east_m: lerp(a[1], b[1], k), north_m: lerp(a[2], b[2], k), alt_m: lerp(a[3], b[3], k),
        heading_deg: (lerpAngle(a[4], b[4], k) + 360) % 360, pitch_deg: lerp(a[5], b[5], k),
        bank_deg: ((lerpAngle(a[6], b[6], k) + 540) % 360) - 180,
        vspeed_m_s: lerp(a[7], b[7], k), hspeed_m_s: lerp(a[8], b[8], k), main_level: lerp(a[9], b[9], k),
        engines: near[10], propellant_kg: lerp(a[11], b[11], k), phase: (D.phases || [])[near[12]],
        thrusters: near[13] || [], anim: (a[14] || []).map((x, j) => lerp(x, (b[14] || a[14])[j], k)),
        gust_m_s: a.length > 15 ? lerp(a[15], b.length > 15 ? b[15] : a[15], k) : undefined,
      };
    }

    // --- cameras ---
    const controls = new THREE.OrbitControls(camera, renderer.domElement);
    controls.enabled = false;
    controls.addEventListener("change", () => { if (camMode === "free") render(); });
    let camMode = "follow";
    // "From the pad": beside the other vessel nearest to padNear (where the flight ended, or the
    // scene's origin).
    const near = opts.padNear || [0, 0, 0];
    const nearPos = scenePos(near[0], near[1], near[2]);
    let padPos = scenePos(near[0], near[1], 0);
    (D.others || []).forEach((o) => {
      const p = scenePos(o.pos[0], o.pos[1], o.pos[2]);
      if (D.others.length === 1 || p.distanceTo(nearPos) < padPos.distanceTo(nearPos)) padPos = p;
    });
    // The follow camera looks at the rocket from the side of its path over the ground (the last
    // sideways direction is kept while it hardly moves across the ground).
    let side = new THREE.Vector3(0.54, 0, 0.84);
    let moduleView = { offset: [0, 0, 0], dir: [0, 0, 1], tilt: 0 };
    function placeCamera(along) {
      const target = rocket.position;
      if (camMode === "follow") {
        if (along) {
          const a = new THREE.Vector3(along[0], 0, -along[1]);
          if (a.length() > 5) side = new THREE.Vector3(-a.z, 0, a.x).normalize();
        }
        const back = new THREE.Vector3(-side.z, 0, side.x);
        camera.position.copy(target).addScaledVector(side, 120).addScaledVector(back, 30).add(new THREE.Vector3(0, 20, 0));
        camera.up.set(0, 1, 0);
        camera.lookAt(target);
      } else if (camMode === "pad") {
        camera.position.copy(padPos).add(new THREE.Vector3(-60, 12, 60));
        camera.up.set(0, 1, 0);
        camera.lookAt(target);
      } else if (camMode === "module") {
        // The module's camera rides with the vessel: its offset and direction turned as the rocket
        // is (mirrored vessel coordinates), its up the vessel's y axis turned by the tilt.
        const q = rocket.quaternion;
        const dir = mirror(moduleView.dir).normalize().applyQuaternion(q);
        let up = new THREE.Vector3(0, 1, 0).applyQuaternion(q);
        if (Math.abs(up.dot(dir)) > 0.99) up = new THREE.Vector3(0, 0, -1).applyQuaternion(q);
        up.applyAxisAngle(dir, -(moduleView.tilt || 0));
        camera.position.copy(mirror(moduleView.offset).applyQuaternion(q)).add(target);
        camera.up.copy(up);
        camera.lookAt(camera.position.clone().add(dir));
        // A camera inside the drawn body (the crew's own seat) looks past the rocket, not at its inside.
        const o = moduleView.offset, G = D.geometry;
        rocket.visible = !(Math.hypot(o[0], o[1]) < G.radius_m + 0.5 && o[2] > G.zmin_m - 0.5 && o[2] < G.zmax_m + 0.5);
      } else {
        controls.update();
      }
      if (camMode !== "module") rocket.visible = true;
    }
    function setCamera(mode) {
      camMode = ["follow", "pad", "free", "module"].includes(mode) ? mode : "follow";
      controls.enabled = camMode === "free";
      camera.up.set(0, 1, 0);
      if (camMode === "free") { controls.target.copy(rocket.position); controls.update(); }
    }

    // --- drawing one moment ---
    let current = null;
    function render() { renderer.render(scene, camera); }
    function show(s, along) {
      current = s;
      rocket.position.copy(scenePos(s.east_m, s.north_m, s.alt_m));
      const qa = sceneQuaternion(s.a[4], s.a[5], s.a[6]);
      if (s.b !== s.a && s.k > 0) rocket.quaternion.copy(qa).slerp(sceneQuaternion(s.b[4], s.b[5], s.b[6]), s.k);
      else rocket.quaternion.copy(qa);
      rocketParts.place(s.anim, s.thrusters);
      drawFigures(s);
      placeCamera(along);
      render();
    }
    function resize() {
      const w = view.clientWidth || window.innerWidth, h = view.clientHeight || window.innerHeight;
      renderer.setSize(w, h);
      camera.aspect = w / Math.max(1, h);
      camera.updateProjectionMatrix();
      if (current) render();
    }
    function state() {
      const s = current;
      if (!s) return null;
      return { t: s.t, alt_m: rocket.position.y, east_m: rocket.position.x, north_m: -rocket.position.z,
               pitch_deg: s.pitch_deg, bank_deg: s.bank_deg, heading_deg: s.heading_deg,
               main_level: s.main_level, vspeed_m_s: s.vspeed_m_s, hspeed_m_s: s.hspeed_m_s,
               engines: s.engines, propellant_kg: s.propellant_kg, phase: s.phase,
               hud: Array.from(hudEl.children).map((d) => d.textContent) };
    }
    function dispose() {
      controls.dispose();
      scene.traverse((o) => {
        if (o.geometry) o.geometry.dispose();
        if (o.material) o.material.dispose();
      });
      if (ownRenderer) {
        renderer.dispose();
        if (renderer.domElement.parentNode) renderer.domElement.parentNode.removeChild(renderer.domElement);
      }
    }
    setLights(null, 0);
    return {
      renderer, controls, stateOf, show, showSample: (row) => show(stateOf(row, row, 0)), setOthers, setLights,
      setHud, setPath, setCamera, cameraMode: () => camMode, setModuleView: (c) => { if (c) moduleView = c; },
      state, render, resize, dispose, rocketPosition: () => rocket.position.clone(),
    };
  }

  window.OrbhostScene = { create };
})();
